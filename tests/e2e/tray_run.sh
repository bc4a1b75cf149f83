#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One end-to-end run of the real program: its own virtual X server with trayer
# as the tray host, gnome-keyring on the (private) session bus, the simulated
# web-mail server with one account holding three new messages, and orlntf
# started from a temporary program folder prepared through the store's code.
# It checks that the icon is embedded in the tray, that the start-up check's
# requests reach the server with a working session, that the tray shows the
# count picture (red digit on a white envelope, blinking with the idle
# picture) and the new-mail hint, that a double click opens the new-mail
# window, that window titles reach the window manager as the windows' own
# text, that a double click of the right or middle button is a double click
# and no single click, that in the bottom right corner the menu opens above
# and to the left of the pointer and a second click only closes it, that a
# restarted tray host gets the icon again, and that SIGTERM ends the program
# the normal way (status 0, the settings file written).
#
#   tray_run.sh ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

orlntf=$1 sim=$2 folder_tool=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
# The scratch folder (logs, the server's requests, a screenshot of the count
# picture) stays when the run fails.
h_begin_desktop_run "logs and screenshot"
# Shows what the program and the server said, then ends the run.
give_up() {
    fail "$*"
    echo "--- program log" >&2
    cat "$scratch/orlntf.log" >&2 2>/dev/null || true
    echo "--- server requests" >&2
    grep -a '^GET ' "$scratch/requests.log" >&2 2>/dev/null || true
    h_shot "$(h_icon_window orlntf 2>/dev/null || echo root)" "$scratch/tray.png" 2>/dev/null || true
    exit 1
}

# The tray in the bottom right corner, where a menu must open above and to the
# left of the pointer.
h_start_trayer "$scratch" bottom right
h_serve_desktop "$sim" "$here/three-new.sim" "$orlntf" "$folder_tool"

settings=$prog/TARVOLD.INI
settings_before=$(stat -c %i "$settings")

export QT_LOGGING_RULES="orlntf.tray.debug=true"
export QT_MESSAGE_PATTERN="%{category}: %{message}"
log=$scratch/orlntf.log
h_run_logged "$log" "$prog/orlntf"
pid=$H_PID
running() { h_alive "$pid" || give_up "orlntf ended early"; }

# 1. The icon is embedded by the tray host.
icon_in_tray() { running && h_icon_window orlntf >/dev/null; }
h_wait 20 "the icon in the tray" icon_in_tray || give_up "the icon never appeared in the tray"
icon=$(h_icon_window orlntf)
pass "icon embedded in the tray (window $icon, $(h_geometry "$icon"))"

# 2. The check's result reaches the tray hint.
hint_shown() { running && grep -q 'hint Double click to view 3 new mail at [0-9]' "$log"; }
h_wait 20 "the new-mail hint" hint_shown || give_up "no hint \"Double click to view 3 new mail at ...\""
pass "hint: $(grep -o 'Double click to view 3 new mail at .*' "$log" | tail -n 1)"

# The desktop's notification service was told of the new mail too.
notified() { running && grep -q ' Notify "ORLNTF" 0 .*"You have 3 new E-mail !!"' "$notifications" 2>/dev/null; }
if h_wait 10 "the new-mail notification" notified; then
    pass "notification: $(grep ' Notify ' "$notifications" | tail -n 1 | cut -c 1-120)"
else
    fail "no new-mail notification at the notification service"
fi

# 3. The server saw the login (password encoded, so it was accepted) and then
#    the inbox fetch carrying the session cookie.
requests=$scratch/requests.log
if grep -aq '^GET /prog/login?.*user=erin' "$requests"; then
    pass "login request arrived"
else
    fail "no login request for erin at the server"
fi
if awk '/^===== request /{ inbox = 0; cookie = 0 }
        /^GET \/main\/folders\/E2E0\/inbox\.htm/ { inbox = 1 }
        /^Cookie: .*SID=/ { cookie = 1 }
        /^===== end of request / { if (inbox && cookie) found = 1 }
        END { exit !found }' "$requests"; then
    pass "inbox fetched with the session cookie"
else
    fail "no inbox request with the session cookie at the server"
fi
if [ -s "$prog/Erin" ]; then
    pass "page file written"
else
    fail "no page file \"Erin\" in the program folder"
fi

# 4. The tray shows the count picture: frames with a red digit on white, and
#    (the look blinks) frames of the idle picture without it.
with_count=0 without_count=0
deadline=$((SECONDS + 6))
while ((SECONDS < deadline)) && { [ "$with_count" = 0 ] || [ "$without_count" = 0 ]; }; do
    read -r red white total < <(h_count_pixels "$icon")
    if [ "$total" -gt 0 ] && [ "$red" -ge $((total / 40)) ] && [ "$white" -ge $((total / 10)) ]; then
        if [ "$with_count" = 0 ]; then
            with_count=1
            h_shot "$icon" "$scratch/count.png"
            pass "count picture shown ($red red and $white white of $total pixels)"
        fi
    elif [ "$red" -lt $((total / 200 + 1)) ]; then
        [ "$without_count" = 1 ] || pass "idle frame shown ($red red of $total pixels)"
        without_count=1
    fi
    sleep 0.1
done
[ "$with_count" = 1 ] || fail "the tray never showed a red count on a white envelope"
[ "$without_count" = 1 ] || fail "the new-mail look did not blink with the idle picture"

# 5. A double click on the icon opens the new-mail window.
read -r x y w h < <(h_geometry "$icon")
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click --repeat 2 --delay 100 1
window_shown() { running && xdotool search --onlyvisible --name '^New E-mail !$' >/dev/null 2>&1; }
if h_wait 15 "the new-mail window" window_shown; then
    pass "double click opened the new-mail window"
    # Showing the list takes its notification away.
    closed() { running && grep -q ' CloseNotification ' "$notifications" 2>/dev/null; }
    if h_wait 10 "the notification to be closed" closed; then
        pass "the new-mail notification was closed when the window was shown"
    else
        fail "the new-mail notification stayed after the window was shown"
    fi
else
    fail "no \"New E-mail !\" window after a double click on the icon"
fi

# 6. Window titles are the windows' own text, for the window manager too.
titles_are() {
    local names
    names=$(xprop -id "$1" -notype _NET_WM_NAME WM_NAME 2>/dev/null)
    [ "$names" = "_NET_WM_NAME = \"$2\""$'\n'"WM_NAME = \"$2\"" ] || {
        echo "$names" >&2
        return 1
    }
}
check_title() {
    local win
    win=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$win" ] && titles_are "$win" "$1"; then
        pass "title \"$1\" in _NET_WM_NAME and WM_NAME"
    else
        fail "the window's title is not exactly \"$1\""
    fi
}
window_shown && check_title "New E-mail !"

# 7. A double click of the right or the middle button is a double click (the
#    list was shown, so it opens the options dialog) and never a single click.
tray_events() { grep -c "^orlntf.tray: $1\$" "$log" || true; }
# click_icon BUTTON COUNT: clicks on the middle of the icon, the pointer coming
# from elsewhere (xdotool waits for a move that changes nothing otherwise).
px=$((x + w / 2)) py=$((y + h / 2))
click_icon() {
    xdotool mousemove --sync 10 10 mousemove --sync "$px" "$py" click --repeat "$2" --delay 100 "$1"
}
for button in 3 2; do
    clicks=$(tray_events click) doubles=$(tray_events "double click")
    click_icon "$button" 2
    more_doubles() { running && [ "$(tray_events "double click")" -gt "$doubles" ]; }
    if h_wait 10 "a double click" more_doubles; then
        sleep 1 # past the wait for a single click
        if [ "$(tray_events click)" = "$clicks" ] && [ "$(tray_events "double click")" = $((doubles + 1)) ]; then
            pass "button $button: a double click, no single click"
        else
            fail "button $button: a double click also gave a single click"
        fi
    else
        fail "button $button: no double click"
    fi
done
options_shown() { running && xdotool search --onlyvisible --name '^Options for Orlavin E-Mail Notify$' >/dev/null 2>&1; }
if h_wait 10 "the options dialog" options_shown; then
    check_title "Options for Orlavin E-Mail Notify"
else
    fail "no options dialog after a double click with the list already shown"
fi

# 8. In this corner a click opens the menu above and to the left of the
#    pointer; a second click there closes it, chooses nothing, and the program
#    runs on.
menu_window() { h_menu_window "$icon"; }
menu_open() { running && menu_window >/dev/null; }
menu_closed() { running && ! menu_window >/dev/null; }
click_icon 1 1
if h_wait 10 "the tray menu" menu_open; then
    read -r mx my mw mh < <(h_geometry "$(menu_window)")
    if [ $((mx + mw)) -le "$px" ] && [ $((my + mh)) -le "$py" ] && [ "$mx" -ge 0 ] && [ "$my" -ge 0 ]; then
        pass "menu opened above and to the left of the pointer ($mw x $mh at $mx,$my; pointer at $px,$py)"
    else
        fail "menu at $mx,$my ($mw x $mh) is not above and to the left of the pointer at $px,$py"
    fi
    xdotool click 1
    if h_wait 10 "the menu to close" menu_closed; then
        sleep 1 # a chosen item, or the click taken as a new one, would show by now
        if kill -0 "$pid" 2>/dev/null && ! menu_window >/dev/null; then
            pass "a second click closed the menu and the program runs on"
        else
            fail "a second click on the icon did not just close the menu"
        fi
    else
        fail "a second click on the icon left the menu open"
    fi
else
    fail "no menu after a click on the icon"
fi

# 9. The tray host restarts: the icon is embedded in the new one within a few
#    seconds, with the picture it had (the idle one, as the list is shown).
h_wait_settled "$icon" 3 || true
read -r red_before white_before total_before < <(h_count_pixels "$icon")
h_stop "$H_TRAYER_PID"
h_start_trayer "$scratch"
if h_wait 10 "the icon in the restarted tray" icon_in_tray; then
    icon=$(h_icon_window orlntf)
    same_again=0
    deadline=$((SECONDS + 6))
    while ((SECONDS < deadline)) && [ "$same_again" = 0 ]; do
        read -r red white total < <(h_count_pixels "$icon")
        [ "$total" = "$total_before" ] && [ "$red $white" = "$red_before $white_before" ] && same_again=1
        sleep 0.1
    done
    if [ "$same_again" = 1 ]; then
        pass "icon embedded again in the restarted tray, with the same picture"
    else
        fail "the icon in the restarted tray shows another picture ($red red, $white white of $total; before $red_before, $white_before of $total_before)"
    fi
else
    fail "the icon did not come back when the tray host restarted"
fi

# 10. SIGTERM ends the program the normal way, at once.
if h_end_on_term "$pid"; then
    # The normal end writes the settings file anew (replacing it whole).
    keys=$(grep -c '=' "$settings" || true)
    if [ "$(stat -c %i "$settings")" != "$settings_before" ] && [ "$keys" = 18 ]; then
        pass "settings file written at the end ($keys keys)"
    else
        fail "the settings file was not written anew at the end ($keys keys)"
    fi
fi

h_end_run "end-to-end run passed" "$log"
