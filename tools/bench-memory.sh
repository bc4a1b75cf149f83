#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures whether the tray program's memory stays flat over many checks, in
# one run under a virtual X server with trayer as the tray host, gnome-keyring
# as the secret service and the simulated web-mail server:
#   - resident memory (VmRSS, and RssAnon of it) after start-up, beside a bare
#     Qt tray icon program started in the same run;
#   - RssAnon after checks 50, 250 and 500 of 21 accounts each (each check is
#     started by a double click on the icon once the last one has ended), and
#     the growth per check between check 50 and the last.
# A measuring script, not a test: it prints a table and fails only when it
# cannot measure.
#
#   tools/bench-memory.sh [--build DIR] [--checks N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
checks=500
# shellcheck source=demo/bench-common.sh
source "$root/tools/demo/bench-common.sh"
b_options --checks checks "$@"
[ -n "${inner:-}" ] || b_rerun_inside orlntf-bench-memory "$root" "$0" --checks "$checks"

# shellcheck source=demo/harness.sh
source "$root/tools/demo/harness.sh"
trap h_cleanup EXIT
scratch=$ORLNTF_SESSION_DIR
b_programs "$build"

# 21 accounts with read mail only: every check finds nothing, so a double
# click always starts the next check.
b_start_desktop "$scratch"

h_log "measuring the bare Qt tray icon ..."
start_and_time_icon orlntf-bare-tray "$scratch/bare.log" "$bare"
bare_pid=$STARTED_PID
sleep 1
bare_rss=$(rss_kb "$bare_pid") bare_anon=$(anon_kb "$bare_pid")
h_stop "$bare_pid"

h_log "measuring orlntf over $checks checks of $accounts accounts ..."
prog=$scratch/program
mkdir -p "$prog"
cp "$orlntf" "$prog/orlntf"
"$folder_tool" "$prog" --time 600 --double-click-check <"$profiles" >/dev/null
QT_LOGGING_RULES="orlntf.tray.debug=true" QT_MESSAGE_PATTERN="%{category}: %{message}" \
    start_and_time_icon orlntf "$scratch/orlntf.log" "$prog/orlntf"
orlntf_pid=$STARTED_PID
first_show() { grep -q 'picture DICON' "$scratch/orlntf.log"; }
# Start-up is over at the first show (the idle picture); the start-up check
# follows half a second later.
H_POLL=0.02 h_wait 10 "the first show" first_show
orlntf_rss=$(rss_kb "$orlntf_pid") orlntf_anon=$(anon_kb "$orlntf_pid")
icon=$(h_icon_window orlntf)

# The start-up check is check 1; each later one is started by a double click
# once the one before has sent its last inbox request and shown its result.
done_checks() { [ "$(inbox_requests)" -ge $((accounts * n)) ]; }
started() { [ "$(inbox_requests)" -gt $((accounts * (n - 1))) ]; }
declare -A anon_at=()
n=1
h_wait 60 "check 1" done_checks
for ((n = 2; n <= checks; n++)); do
    sleep 0.6 # the result is shown half a second after the check
    for attempt in 1 2 3 4 5; do
        xdotool mousemove --window "$icon" 4 4 click --repeat 2 --delay 60 1
        if H_POLL=0.05 h_wait 3 "the start of check $n" started 2>/dev/null; then
            break
        fi
        [ "$attempt" -lt 5 ] || h_die "check $n did not start"
    done
    H_POLL=0.02 h_wait 60 "check $n" done_checks
    case $n in 50 | 250 | "$checks") sleep 0.6; anon_at[$n]=$(anon_kb "$orlntf_pid") ;; esac
done
h_stop "$orlntf_pid"

printf '\nMemory benchmark (%s checks of %s accounts)\n\n' "$checks" "$accounts"
printf '%-44s %14s %10s\n' "" "bare Qt tray" "orlntf"
printf '%-44s %14s %10s\n' "VmRSS after start-up (MB)" "$(mb "$bare_rss")" "$(mb "$orlntf_rss")"
printf '%-44s %14s %10s\n' "  of it RssAnon (MB)" "$(mb "$bare_anon")" "$(mb "$orlntf_anon")"
printf '%-44s %14s %10s\n' "VmRSS after start-up, orlntf / bare" "-" \
    "$(awk -v a="$orlntf_rss" -v b="$bare_rss" 'BEGIN { printf "%.2fx", a / b }')"
for k in 50 250 "$checks"; do
    [ -n "${anon_at[$k]:-}" ] || continue
    printf '%-44s %14s %10s\n' "RssAnon after check $k (MB)" "-" "$(mb "${anon_at[$k]}")"
done
if [ -n "${anon_at[50]:-}" ] && [ "$checks" -gt 50 ]; then
    printf '%-44s %14s %10s\n' "RssAnon growth per check after check 50 (KB)" "-" \
        "$(awk -v a="${anon_at[$checks]}" -v b="${anon_at[50]}" -v n=$((checks - 50)) 'BEGIN { printf "%.2f", (a - b) / n }')"
fi
