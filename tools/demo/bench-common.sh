# SPDX-License-Identifier: MIT
# What the tray benchmarks share: their common options and the re-run of the
# script inside a private session, sourced first; then, inside that session and
# after harness.sh, the programs they measure, readings of /proc, starting a
# program until its icon is in the tray, and a simulated server with 21
# accounts of read mail only, so that every check finds nothing.
#   b_options OPTION VAR ARGS...  reads --build DIR (sets build), --inner (sets
#                                 inner), --help, and the script's own OPTION
#                                 VALUE (sets VAR)
#   b_rerun_inside SESSION ROOT SCRIPT ARGS...
#                                 builds what is measured and runs SCRIPT
#                                 --inner --build DIR ARGS in a private session;
#                                 exits with its status
#   b_programs BUILD      sets orlntf, bare, sim and folder_tool, all built
#   b_serve_read_mail DIR sets accounts, profiles and simlog; starts the server
#   b_start_desktop DIR   the virtual X server, trayer and the secret store,
#                         then b_serve_read_mail DIR

# Prints a script's help: its comment lines from the third line on, up to the
# first line that is not a comment.
b_usage() {
    awk 'NR < 3 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$1"
}

# shellcheck disable=SC2034 # build and inner are read by the sourcing script
b_options() {
    local option=$1 var=$2
    shift 2
    while [ $# -gt 0 ]; do
        case $1 in
        --build) build=$(cd "$2" && pwd); shift 2 ;;
        "$option") printf -v "$var" '%s' "$2"; shift 2 ;;
        --inner) inner=1; shift ;;
        -h | --help) b_usage "$0"; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
        esac
    done
}

b_rerun_inside() {
    local session=$1 root=$2 script=$3
    shift 3
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target orlntf webmail-sim orlntf-demo-folder orlntf-bare-tray >/dev/null
    # shellcheck source=private-session.sh
    source "$root/tools/demo/private-session.sh"
    local rc=0
    private_session "$session" bash "$script" --inner --build "$build" "$@" || rc=$?
    exit "$rc"
}

b_programs() {
    orlntf=$1/orlntf
    bare=$1/tools/demo/orlntf-bare-tray
    sim=$1/tools/webmail-sim/webmail-sim
    folder_tool=$1/tools/demo/orlntf-demo-folder
    local f
    for f in "$orlntf" "$bare" "$sim" "$folder_tool"; do
        [ -x "$f" ] || h_die "not built: $f"
    done
}

now_ms() { date +%s%3N; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' /proc/"$1"/status; }

# The part of VmRSS that is the process's own (heap, stacks), not pages of
# shared libraries.
anon_kb() { awk '/^RssAnon:/ { print $2 }' /proc/"$1"/status; }

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

icon_up() {
    h_alive "$STARTED_PID" || return "$H_GIVE_UP"
    h_icon_window "$1" >/dev/null
}

# Starts a program and waits for its icon in the tray; sets STARTED_PID and
# ICON_MS, the milliseconds from start to the embedded icon.
start_and_time_icon() {
    local class=$1 log=$2
    shift 2
    local t0
    t0=$(now_ms)
    "$@" >"$log" 2>&1 &
    STARTED_PID=$!
    h_track "$STARTED_PID"
    H_POLL=0.02 h_wait 30 "the icon of $class in the tray" icon_up "$class" ||
        { cat "$log" >&2; h_die "no icon of $class in the tray"; }
    ICON_MS=$(($(now_ms) - t0))
}

inbox_requests() { grep -c 'inbox\.htm' "$simlog" 2>/dev/null || true; }

b_serve_read_mail() {
    local scratch=$1 data=$1/mailboxes.txt i
    accounts=21
    profiles=$scratch/profiles.tsv
    simlog=$scratch/webmail-sim.log
    : >"$data"
    : >"$profiles"
    for i in $(seq 1 "$accounts"); do
        printf 'account | bench%02d | pass-%02d | F%04d\n' "$i" "$i" "$i" >>"$data"
        printf 'read | 3 | Mon, 21 Dec 2026 08:%02d | Sender %02d <s%02d@example.org> | Old news %02d\n' \
            "$i" "$i" "$i" "$i" >>"$data"
        printf 'read | 12 | Mon, 21 Dec 2026 07:%02d | Other %02d <o%02d@example.org> | Older news %02d\n' \
            "$i" "$i" "$i" "$i" >>"$data"
        printf 'Bench %02d\tbench%02d\tpass-%02d\n' "$i" "$i" "$i" >>"$profiles"
    done
    h_start_sim "$sim" "$data" "$simlog" "$scratch"
    export ORLNTF_WEBMAIL_HOST=127.0.0.1:$H_SIM_PORT
}

b_start_desktop() {
    h_start_xvfb "$1"
    h_start_trayer "$1"
    h_start_keyring "$1"
    b_serve_read_mail "$1"
}
