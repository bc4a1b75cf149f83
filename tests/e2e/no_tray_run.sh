#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a desktop that shows no tray icons: a virtual X server
# with neither an XEmbed tray nor a StatusNotifierItem watcher.
#  1. without a notification service, it says once on standard error that it
#     is running and that this desktop shows no tray icons;
#  2. with python3-dbusmock's notification daemon, it says so once in a
#     notification, checks the mail meanwhile, and puts its icon in a tray
#     that is started afterwards;
#  3. with that tray there from the start, it says nothing of the kind.
#
#   no_tray_run.sh ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

orlntf=$1 sim=$2 folder_tool=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_begin_desktop_run logs
h_start_keyring "$scratch"
h_serve_mailboxes "$sim" "$here/three-new.sim" "$scratch"

notice='this desktop shows no tray icons'
count_in() { grep -c "$2" "$1" 2>/dev/null || true; }
said_in() { h_alive "$pid" || return "$H_GIVE_UP"; [ "$(count_in "$1" "$2")" -ge 1 ]; }
# start_case NAME: the program from a fresh folder $scratch/NAME, logging to
# $scratch/NAME.log; its process id in $pid.
start_case() {
    local prog=$scratch/$1
    h_program_folder "$prog" "$orlntf" "$folder_tool"
    h_run_logged "$scratch/$1.log" "$prog/orlntf"
    pid=$H_PID
}

# 1. No notification service: one line on standard error.
start_case no-service
if h_wait 25 "the line on standard error" said_in "$scratch/no-service.log" "$notice"; then
    pass "no service: told on standard error"
    sleep 1
    n=$(count_in "$scratch/no-service.log" "$notice")
    if [ "$n" = 1 ]; then pass "no service: told once"; else fail "no service: told $n times"; fi
else
    fail "no service: nothing said on standard error"
fi
h_end_on_term "$pid" 10 "no service" || true

# 2. A notification service, then a tray.
h_start_notifications "$scratch"
start_case with-service
if h_wait 25 "the notification" said_in "$scratch/notifications.log" "Orlavin E-Mail Notify is running"; then
    pass "with service: told in a notification"
else
    fail "with service: no notification"
    cat "$scratch/notifications.log" >&2 || true
fi
if grep -aq '^GET .*/prog/login' "$scratch/requests.log" 2>/dev/null; then
    pass "with service: the mail was checked meanwhile"
else
    fail "with service: no check reached the server"
fi
if grep -q "$notice" "$scratch/with-service.log"; then
    fail "with service: the line went to standard error as well"
fi
h_start_trayer "$scratch"
if h_wait 20 "the icon in the tray started afterwards" h_icon_window orlntf >/dev/null; then
    pass "with service: the icon is in the tray started afterwards"
else
    fail "with service: no icon in the tray started afterwards"
fi
n=$(count_in "$scratch/notifications.log" "Orlavin E-Mail Notify is running")
if [ "$n" = 1 ]; then pass "with service: told once"; else fail "with service: told $n times"; fi
h_end_on_term "$pid" 10 "with service" || true

# 3. The tray is there from the start: after the wait, nothing is said.
start_case with-tray
if h_wait 20 "the icon in the tray" h_icon_window orlntf >/dev/null; then
    sleep 12
    n=$(count_in "$scratch/notifications.log" "Orlavin E-Mail Notify is running")
    if [ "$n" = 1 ] && ! grep -q "$notice" "$scratch/with-tray.log"; then
        pass "with a tray: nothing said"
    else
        fail "with a tray: told all the same"
    fi
else
    fail "with a tray: no icon in the tray"
fi
h_end_on_term "$pid" 10 "with a tray" || true

h_end_run "no-tray runs passed" "$scratch/with-service.log"
