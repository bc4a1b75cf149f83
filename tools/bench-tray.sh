#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures what the tray program costs while it sits in the tray, beside a bare
# Qt tray icon program as the baseline, in one run under a virtual X server
# with trayer as the tray host and the simulated web-mail server:
#   - the time from start until the icon is embedded in the tray;
#   - resident memory (VmRSS) after start-up, and after a check of 21 accounts;
#   - context switches per second of the whole process (every thread) over a
#     quiet stretch after a check that found nothing, in the no-mail look.
# A measuring script, not a test: it prints a table and fails only when it
# cannot measure.
#
#   tools/bench-tray.sh [--build DIR] [--seconds N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
seconds=30
# shellcheck source=demo/bench-common.sh
source "$root/tools/demo/bench-common.sh"
b_options --seconds seconds "$@"
[ -n "${inner:-}" ] || b_rerun_inside orlntf-bench "$root" "$0" --seconds "$seconds"

# shellcheck source=demo/harness.sh
source "$root/tools/demo/harness.sh"
trap h_cleanup EXIT
scratch=$ORLNTF_SESSION_DIR
b_programs "$build"

# Prints "TID COUNT" for every thread of a process: its voluntary plus
# nonvoluntary context switches so far.
thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 }
            END { if (n != "") print tid, n }' "$task/status" 2>/dev/null || true
    done
}

threads() { ls /proc/"$1"/task | wc -l; }

# Resident memory of a process by what is mapped (a library's file, or the
# heap and other anonymous memory), largest first, in MB.
rss_by_mapping() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "") ? "[anonymous]" : $6; next }
         /^Rss:/ { rss[name] += $2 }
         END { for (n in rss) if (rss[n] >= 256) printf "%8.1f  %s\n", rss[n] / 1024, n }' \
        /proc/"$1"/smaps | sort -rn | head -n "${RSS_MAPPINGS:-15}"
}

# Context switches per second of the whole process over the given seconds.
# Threads come and go (a thread pool lets idle threads end), so the threads
# are sampled every second and each one's increase is added up: a thread
# that ends loses at most its last second, a new one counts from zero.
ctxt_rate() {
    local pid=$1 span=$2 t tid n total=0
    declare -A first=() last=()
    while read -r tid n; do first[$tid]=$n; last[$tid]=$n; done < <(thread_switches "$pid")
    for ((t = 0; t < span; t++)); do
        sleep 1
        kill -0 "$pid" 2>/dev/null || h_die "process $pid ended during the measurement"
        while read -r tid n; do last[$tid]=$n; done < <(thread_switches "$pid")
    done
    for tid in "${!last[@]}"; do
        total=$((total + last[$tid] - ${first[$tid]:-0}))
    done
    awk -v d="$total" -v s="$span" 'BEGIN { printf "%.2f", d / s }'
}

# 21 accounts with read mail only: every check finds nothing.
b_start_desktop "$scratch"

# Baseline first, on its own.
h_log "measuring the bare Qt tray icon ..."
start_and_time_icon orlntf-bare-tray "$scratch/bare.log" "$bare"
bare_pid=$STARTED_PID bare_icon_ms=$ICON_MS
bare_rss_start=$(rss_kb "$bare_pid")
bare_mappings=$(rss_by_mapping "$bare_pid")
sleep 2
bare_rate=$(ctxt_rate "$bare_pid" "$seconds")
bare_rss_end=$(rss_kb "$bare_pid") bare_anon_end=$(anon_kb "$bare_pid")
bare_threads=$(threads "$bare_pid")
h_stop "$bare_pid"

# The program, in a folder of its own with 21 profiles; checks every 10 minutes,
# so only the start-up check falls into the measurement.
h_log "measuring orlntf with $accounts accounts ..."
prog=$scratch/program
mkdir -p "$prog"
cp "$orlntf" "$prog/orlntf"
"$folder_tool" "$prog" --time 10 <"$profiles" >/dev/null
QT_LOGGING_RULES="orlntf.tray.debug=true" QT_MESSAGE_PATTERN="%{category}: %{message}" \
    start_and_time_icon orlntf "$scratch/orlntf.log" "$prog/orlntf"
orlntf_pid=$STARTED_PID orlntf_icon_ms=$ICON_MS
# Start-up is over at the first show (the idle picture); the start-up check
# follows half a second later.
first_show() { grep -q 'picture DICON' "$scratch/orlntf.log"; }
H_POLL=0.02 h_wait 10 "the first show" first_show
orlntf_rss_start=$(rss_kb "$orlntf_pid")

checked() { [ "$(inbox_requests)" -ge "$accounts" ]; }
h_wait 60 "the check of $accounts accounts" checked
# The notifier shows the result half a second after the check: the no-mail
# look and its hint (the tray's log says so).
no_mail_look() { grep -q 'hint You have no mail at' "$scratch/orlntf.log"; }
h_wait 10 "the no-mail look" no_mail_look
orlntf_rss_check=$(rss_kb "$orlntf_pid") orlntf_anon_check=$(anon_kb "$orlntf_pid")
orlntf_mappings=$(rss_by_mapping "$orlntf_pid")
orlntf_rate=$(ctxt_rate "$orlntf_pid" "$seconds")
orlntf_rss_end=$(rss_kb "$orlntf_pid")
orlntf_threads=$(threads "$orlntf_pid")
requests=$(grep -c '^===== request ' "$simlog" || true)
h_stop "$orlntf_pid"

printf '\nTray benchmark (%s s quiet stretch, %s accounts, %s requests to the server)\n\n' \
    "$seconds" "$accounts" "$requests"
printf '%-44s %14s %10s %10s\n' "" "bare Qt tray" "orlntf" "target"
printf '%-44s %14s %10s %10s\n' "time from start to icon in tray (ms)" "$bare_icon_ms" "$orlntf_icon_ms" "-"
printf '%-44s %14s %10s %10s\n' "VmRSS after start-up (MB)" "$(mb "$bare_rss_start")" "$(mb "$orlntf_rss_start")" "-"
printf '%-44s %14s %10s %10s\n' "VmRSS after the check of 21 accounts (MB)" "-" "$(mb "$orlntf_rss_check")" "<= 40"
printf '%-44s %14s %10s %10s\n' "  of it RssAnon, not shared libraries (MB)" "$(mb "$bare_anon_end")" "$(mb "$orlntf_anon_check")" "-"
printf '%-44s %14s %10s %10s\n' "VmRSS at the end of the quiet stretch (MB)" "$(mb "$bare_rss_end")" "$(mb "$orlntf_rss_end")" "-"
printf '%-44s %14s %10s %10s\n' "threads at the end" "$bare_threads" "$orlntf_threads" "-"
printf '%-44s %14s %10s %10s\n' "context switches per second, idle" "$bare_rate" "$orlntf_rate" "<= 0.2"
printf '\nResident memory by mapping, bare Qt tray after start-up (MB):\n%s\n' "$bare_mappings"
printf '\nResident memory by mapping, orlntf after the check (MB):\n%s\n' "$orlntf_mappings"
