#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under a headless Wayland compositor (weston) with a
# stand-in StatusNotifierWatcher as its tray: it registers its item, the
# start-up check against the simulated web-mail server reaches the item's
# pictures and tool tip, a double click (two Activate calls) opens the
# new-mail window, the exported menu's " Options" opens the options dialog,
# the host's ContextMenu never makes a top-level surface (the program's own
# menu opens only as a pop-up of its focused window; with no window shown,
# neither ContextMenu nor SecondaryActivate makes any surface), and SIGTERM
# ends the program
# the normal way (status 0, the settings file written, every window closed).
#
#   wayland_run.sh ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL STAND_IN
# Run it inside a private session bus (tests/isolate.sh does that). The logs
# stay when it fails, or when KEEP_SCRATCH is set.
set -euo pipefail

orlntf=$1 sim=$2 folder_tool=$3 stand_in=$4
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_require weston
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
    echo "skipped: Qt's Wayland platform plugin is not installed (qt6-wayland)"
    exit 77
fi
h_require_bus
[ -n "${XDG_RUNTIME_DIR:-}" ] || { echo "error: XDG_RUNTIME_DIR is not set" >&2; exit 1; }

scratch=$(mktemp -d)
h_begin_run logs
give_up() {
    fail "$*"
    h_show_logs orlntf.log watcher.log weston.log
    exit 1
}
probe() { /usr/bin/python3 "$stand_in" "$@"; }

# The compositor, headless, on a socket of its own; no X server for anyone.
unset DISPLAY
socket=orlntf-wayland-$$
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    >"$scratch/weston.log" 2>&1 &
h_track $!
compositor_up() { [ -S "$XDG_RUNTIME_DIR/$socket" ]; }
h_wait 20 "the Wayland compositor" compositor_up || give_up "weston did not start"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
pass "weston running (socket $socket)"

# The stand-in tray: a StatusNotifierWatcher that reports a host.
/usr/bin/python3 -u "$stand_in" watcher >"$scratch/watcher.log" 2>&1 &
h_track $!
watcher_ready() { grep -q '^ready' "$scratch/watcher.log"; }
h_wait 15 "the stand-in watcher" watcher_ready || give_up "the stand-in watcher did not start"

h_start_keyring "$scratch"
h_serve_mailboxes "$sim" "$here/three-new.sim" "$scratch"

prog=$scratch/program
h_program_folder "$prog" "$orlntf" "$folder_tool"
settings=$prog/TARVOLD.INI
settings_before=$(stat -c %i "$settings")

export QT_LOGGING_RULES="orlntf.tray.debug=true;orlntf.windows.debug=true"
export QT_MESSAGE_PATTERN="%{category}: %{message}"
# In a sanitizer build, leaks inside Qt's Wayland client and the EGL driver are
# theirs; the full unwinding lets the report see those libraries.
export LSAN_OPTIONS="suppressions=$here/wayland-lsan.supp:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
log=$scratch/orlntf.log
# The client side of the Wayland protocol goes into the log too: which
# top-level windows and pop-ups the program asks the compositor for.
export WAYLAND_DEBUG=client
h_run_logged "$log" "$prog/orlntf"
unset WAYLAND_DEBUG
pid=$H_PID
running() { h_alive "$pid" || give_up "orlntf ended early"; }

# 1. The item registers with the watcher; its title and id are the program's.
registered() { running && grep -q '^registered org\.kde\.StatusNotifierItem-' "$scratch/watcher.log"; }
h_wait 20 "the item's registration" registered || give_up "the program never registered its item"
service=$(sed -n 's/^registered \(org\.kde\.StatusNotifierItem-[^ ]*\) .*/\1/p' "$scratch/watcher.log" | head -n 1)
pass "item registered as $service"
title=$(probe get "$service" Title) id=$(probe get "$service" Id)
if [ "$title" = ORLNTF ] && [ "$id" = ORLNTF ]; then
    pass "title \"$title\", id \"$id\""
else
    fail "title \"$title\", id \"$id\" (expected ORLNTF for both)"
fi

# 2. The start-up check's result reaches the item: the hint, then the count
#    picture (red digit on white) blinking with the idle picture.
hint_shown() { running && probe tooltip "$service" | grep -q '^Double click to view 3 new mail at [0-9]'; }
h_wait 30 "the new-mail hint" hint_shown || give_up "no tool tip \"Double click to view 3 new mail at ...\""
pass "tool tip: $(probe tooltip "$service")"
with_count=0 without_count=0
deadline=$((SECONDS + 8))
while ((SECONDS < deadline)) && { [ "$with_count" = 0 ] || [ "$without_count" = 0 ]; }; do
    read -r w h red white opaque < <(probe icon "$service")
    total=$((w * h))
    if [ "$red" -ge $((total / 40)) ] && [ "$white" -ge $((total / 10)) ]; then
        [ "$with_count" = 1 ] || pass "count picture shown ($red red and $white white of $total pixels)"
        with_count=1
    elif [ "$opaque" -gt 0 ] && [ "$red" -lt $((total / 200 + 1)) ]; then
        [ "$without_count" = 1 ] || pass "idle frame shown ($red red of $total pixels)"
        without_count=1
    fi
    sleep 0.1
done
[ "$with_count" = 1 ] || fail "the item never showed a red count on a white envelope"
[ "$without_count" = 1 ] || fail "the new-mail look did not blink with the idle picture"

# Counts of the program's requests for top-level surfaces and pop-ups so far.
toplevels() { grep -c 'get_toplevel(' "$log" || true; }
popups() { grep -c 'get_popup(' "$log" || true; }

# 3a. No window of the program is shown: the host's ContextMenu and
#     SecondaryActivate give no surface at all (the host's menu serves).
for method in ContextMenu SecondaryActivate; do
    before_top=$(toplevels) before_pop=$(popups)
    probe call "$service" "$method"
    sleep 1
    if [ "$(toplevels)" = "$before_top" ] && [ "$(popups)" = "$before_pop" ] &&
        ! grep -q '^orlntf.windows: menu shown$' "$log"; then
        pass "$method with no window shown: no surface, no menu"
    else
        fail "$method with no window shown made a surface ($before_top -> $(toplevels) top-level, $before_pop -> $(popups) pop-ups)"
    fi
done

# 3. Two quick Activate calls are one double click: the new-mail window.
probe activate "$service" 2
shown() { running && grep -q "^orlntf.windows: shown $1\$" "$log"; }
if h_wait 10 "the new-mail window" shown 'New E-mail !'; then
    pass "double click opened the new-mail window"
else
    fail "no \"New E-mail !\" window after two Activate calls"
fi

# 4. The exported menu lists the five entries; " Options" opens the dialog.
menu=$(probe menu "$service")
labels=$(printf '%s\n' "$menu" | cut -d'|' -f2 | paste -sd, -)
if [ "$labels" = " Check WebMail, Options, View Message Header, Visit Our Web-Site, Exit ORLNTF" ]; then
    pass "menu exported: $labels"
else
    fail "menu entries: \"$labels\""
fi
probe click "$service" " Options"
if h_wait 10 "the options dialog" shown 'Options for Orlavin E-Mail Notify'; then
    pass "menu entry \" Options\" opened the options dialog"
else
    fail "the options dialog did not open from the exported menu"
    grep '^orlntf.windows' "$log" >&2 || true
fi

# 5. With windows shown, the host's ContextMenu opens the program's own menu
#    only as a pop-up attached to the window that has the focus, never as a
#    top-level window. A headless weston has no seat, so no window of the
#    program ever gets the focus: here the menu must stay shut.
before_top=$(toplevels) before_pop=$(popups)
probe call "$service" ContextMenu
answered() {
    running && grep -qE '^orlntf.windows: menu shown$|^orlntf.tray: no window of the program to attach the menu to' "$log"
}
if h_wait 10 "the answer to ContextMenu" answered; then
    sleep 0.5
    if [ "$(toplevels)" != "$before_top" ]; then
        fail "ContextMenu made a top-level surface ($before_top -> $(toplevels))"
    elif grep -q '^orlntf.windows: menu shown$' "$log"; then
        if [ "$(popups)" -gt "$before_pop" ]; then
            pass "ContextMenu opened the menu as a pop-up of the focused window"
        else
            fail "the menu was shown but is no pop-up"
        fi
    else
        pass "ContextMenu with no focused window: no surface, no menu"
    fi
else
    fail "ContextMenu was not answered"
fi

# 6. SIGTERM ends the program the normal way and closes its windows.
if h_end_on_term "$pid"; then
    if grep -q '^orlntf.windows: hidden New E-mail !$' "$log"; then
        pass "the new-mail window was closed"
    else
        fail "the new-mail window was not closed at the end"
    fi
    keys=$(grep -c '=' "$settings" || true)
    if [ "$(stat -c %i "$settings")" != "$settings_before" ] && [ "$keys" = 18 ]; then
        pass "settings file written at the end ($keys keys)"
    else
        fail "the settings file was not written anew at the end ($keys keys)"
    fi
    if grep -q '^unregistered ' "$scratch/watcher.log"; then
        pass "the item left the watcher"
    else
        fail "the item was still registered after the end"
    fi
fi

# Every interface the item and its menu offer reached the bus.
if grep -E 'Skipped method|Cannot relay signal|QDBus' "$log" >&2; then
    fail "the program's bus interfaces are incomplete (above)"
fi

h_end_run "Wayland run passed" "$log"
