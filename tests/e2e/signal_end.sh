#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program ends the normal way on SIGTERM whatever box is open:
#  1. an error box of a check (its page file cannot be written) is open when
#     SIGTERM comes: the program ends with status 0 within a few seconds and
#     writes its settings file;
#  2. the box of a table of another layout, shown as the stored state loads,
#     does not hold up the start and is open when SIGTERM comes: the program
#     ends with status 0, leaves the table as it was, keeps the settings
#     file's own lines and adds nothing to the folder.
#
#   signal_end.sh ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

orlntf=$1 sim=$2 folder_tool=$3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_begin_desktop_run logs
h_start_trayer "$scratch"
h_start_keyring "$scratch"
h_serve_mailboxes "$sim" "$here/three-new.sim" "$scratch"

# A visible window of the program titled as its boxes are.
box_open() { h_alive "$1" && xdotool search --onlyvisible --name '^ORLNTF$' >/dev/null 2>&1; }

# run_until_box NAME FOLDER: starts the program from FOLDER and waits for its box.
run_until_box() {
    local name=$1 prog=$2
    h_run_logged "$scratch/$name.log" "$prog/orlntf"
    pid=$H_PID
    if ! h_wait 20 "the box of case $name" box_open "$pid"; then
        fail "$name: no box appeared"
        cat "$scratch/$name.log" >&2
        for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
            echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null) / $(xprop -id "$w" WM_CLASS 2>/dev/null)" >&2
        done
        return 1
    fi
}

# 1. The check's error box: the page file's name is taken by a folder.
prog=$scratch/check-box
h_program_folder "$prog" "$orlntf" "$folder_tool"
mkdir "$prog/Erin"
settings_before=$(stat -c %i "$prog/TARVOLD.INI")
if run_until_box check-box "$prog" && h_end_on_term "$pid" 5 check-box; then
    if [ "$(stat -c %i "$prog/TARVOLD.INI")" != "$settings_before" ]; then
        pass "check-box: settings file written at the end"
    else
        fail "check-box: the settings file was not written at the end"
    fi
fi

# 2. A box while the stored state loads: the table has another program's layout.
prog=$scratch/startup-box
mkdir -p "$prog"
cp "$orlntf" "$prog/orlntf"
printf '; kept\n[Options]\nStartCheck=false\nTime=5\n' >"$prog/TARVOLD.INI"
# A dBase III table with one character field CITY of 20 bytes and no record.
python3 - "$prog/enotify.DBF" <<'PY'
import struct, sys
header = struct.pack('<BBBBIHH20x', 3, 126, 1, 1, 0, 32 + 32 + 1, 1 + 20)
field = b'CITY'.ljust(11, b'\0') + b'C' + b'\0' * 4 + bytes([20, 0]) + b'\0' * 14
open(sys.argv[1], 'wb').write(header + field + b'\r\x1a')
PY
table_before=$(cd "$prog" && stat -c %i enotify.DBF && md5sum enotify.DBF)
names_before=$(ls -A "$prog")
if run_until_box startup-box "$prog" && h_end_on_term "$pid" 5 startup-box; then
    table_after=$(cd "$prog" && stat -c %i enotify.DBF && md5sum enotify.DBF)
    names_after=$(ls -A "$prog")
    if [ "$table_before" = "$table_after" ] && [ "$names_before" = "$names_after" ] &&
        grep -qx '; kept' "$prog/TARVOLD.INI"; then
        pass "startup-box: the table untouched, the settings file's lines kept, nothing added"
    else
        fail "startup-box: the folder changed: table $table_before -> $table_after, files $names_before -> $names_after"
        cat "$prog/TARVOLD.INI" >&2
    fi
fi

h_end_run "signal end runs passed"
