#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every window opens wholly on a small screen: the real program in a virtual X
# server of the given size, at the given scale factor, optionally under a
# window manager, with trayer as the tray host and the simulated server's
# three new messages. A click on the icon opens the menu, a double click the
# new-mail window, a double click of the right button then the options dialog;
# each must lie inside the screen, frame included, and Escape closes each. Under a window
# manager the options dialog has no frame of the manager (it draws its own
# caption bar), while the new-mail window has one.
#
#   screen_fit.sh ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL WIDTHxHEIGHT SCALE [openbox]
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

orlntf=$1 sim=$2 folder_tool=$3 screen=$4 scale=$5 manager=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_require Xvfb trayer xdotool xwininfo xprop
[ -z "$manager" ] || h_require "$manager"
h_require_bus
scratch=$(mktemp -d)
h_begin_run "logs"
give_up() {
    fail "$*"
    echo "--- program log" >&2
    cat "$scratch/orlntf.log" >&2 2>/dev/null || true
    exit 1
}

export H_XVFB_SCREEN=$screen
h_start_xvfb "$scratch"
screen_w=${screen%x*} screen_h=${screen#*x}
# The tray host first: the window manager takes it over as it starts.
h_start_trayer "$scratch"
if [ -n "$manager" ]; then
    h_run_logged "$scratch/$manager.log" "$manager"
    manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    h_wait 15 "the window manager" manager_up || give_up "$manager did not start"
fi
h_start_keyring "$scratch"
h_serve_mailboxes "$sim" "$here/three-new.sim" "$scratch"
prog=$scratch/program
h_program_folder "$prog" "$orlntf" "$folder_tool"

export QT_SCALE_FACTOR=$scale
export QT_LOGGING_RULES="orlntf.tray.debug=true"
log=$scratch/orlntf.log
h_run_logged "$log" "$prog/orlntf"
pid=$H_PID
running() { h_alive "$pid" || return "$H_GIVE_UP"; }
where="$screen at scale $scale${manager:+ under $manager}"

icon_in_tray() { running && h_icon_window orlntf >/dev/null; }
h_wait 20 "the icon in the tray" icon_in_tray || give_up "the icon never appeared in the tray"
hint_shown() { running && grep -q 'hint Double click to view 3 new mail' "$log"; }
h_wait 20 "the new-mail hint" hint_shown || give_up "the check found no new mail"
read -r x y w h < <(h_geometry "$(h_icon_window orlntf)")
px=$((x + w / 2)) py=$((y + h / 2))

# The window's outer rectangle: its own, and the manager's frame around it.
# Prints "LEFT TOP RIGHT BOTTOM" (right and bottom exclusive) and the frame's widths.
outer() {
    local win=$1 extents l=0 r=0 t=0 b=0
    extents=$(xprop -id "$win" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS = //p')
    [ -z "$extents" ] || IFS=', ' read -r l r t b <<<"$extents"
    read -r x y w h < <(h_geometry "$win")
    echo $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b)) "$l,$r,$t,$b"
}
# check_inside NAME WINDOW: the window, frame included, lies inside the screen.
check_inside() {
    local left top right bottom frame
    read -r left top right bottom frame < <(outer "$2")
    if [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$screen_w" ] && [ "$bottom" -le "$screen_h" ]; then
        pass "$where: $1 inside the screen ($left,$top to $right,$bottom; frame $frame)"
    else
        fail "$where: $1 reaches outside the screen ($left,$top to $right,$bottom; frame $frame)"
    fi
    FRAME=$frame
}
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# A window has settled once two looks a moment apart see the same rectangle.
settled() {
    local a b
    a=$(outer "$1")
    sleep 0.3
    b=$(outer "$1")
    [ "$a" = "$b" ]
}

# The menu, from a single click on the icon (before any window covers the tray).
menu_window() { h_menu_window "$(h_icon_window orlntf)"; }
menu_open() { running && menu_window >/dev/null; }
menu_closed() { running && ! menu_window >/dev/null; }
xdotool mousemove --sync 10 10 mousemove --sync "$px" "$py" click 1
if h_wait 10 "the menu" menu_open; then
    check_inside "the menu" "$(menu_window)"
    xdotool key Escape
    h_wait 10 "the menu to close" menu_closed || give_up "Escape left the menu open"
else
    fail "$where: no menu after a click on the icon"
fi

# close_by_escape NAME WINDOW: Escape closes the window.
close_by_escape() {
    local win=$2
    gone() { running && ! xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$win"; }
    xdotool windowfocus --sync "$win" key Escape 2>/dev/null || xdotool key Escape
    if h_wait 10 "Escape to close $1" gone; then
        pass "$where: Escape closed $1"
    else
        give_up "$where: Escape did not close $1"
    fi
}

# open_window NAME TITLE BUTTON HOW: a double click of BUTTON on the icon opens
# the window titled TITLE (HOW names the click when it does not); once settled
# it lies inside the screen. Sets win, and FRAME as check_inside does.
open_window() {
    local name=$1 title=$2 button=$3 how=$4
    xdotool mousemove --sync 10 10 mousemove --sync "$px" "$py" click --repeat 2 --delay 100 "$button"
    shown() { running && [ -n "$(find_window "$title")" ]; }
    h_wait 15 "$name" shown || give_up "no $name after $how"
    win=$(find_window "$title")
    h_wait 5 "$name to settle" settled "$win" || true
    check_inside "$name" "$win"
}

# The new-mail window, from a double click on the icon.
open_window "the new-mail window" '^New E-mail !$' 1 "a double click on the icon"
if [ -n "$manager" ]; then
    [ "$FRAME" != 0,0,0,0 ] && pass "$where: the new-mail window has the manager's frame" \
        || fail "$where: the new-mail window has no frame of the manager"
fi
close_by_escape '^New E-mail !$' "$win"

# The options dialog: with the list seen, a double click of the right button opens it.
open_window "the options dialog" '^Options for Orlavin E-Mail Notify$' 3 "a double click of the right button"
if [ -n "$manager" ]; then
    [ "$FRAME" = 0,0,0,0 ] && pass "$where: the options dialog has no frame of the manager (one caption bar)" \
        || fail "$where: the manager framed the options dialog ($FRAME): two caption bars"
fi
close_by_escape '^Options for Orlavin E-Mail Notify$' "$win"

h_end_on_term "$pid" || true
h_end_run "$where: every window fits" "$log"
