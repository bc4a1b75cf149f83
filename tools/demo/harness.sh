# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shell helpers shared by tools/run.sh, the end-to-end and package runs and
# the tray benchmark: a virtual X server with a tray host, a secret store on the session
# bus, the simulated web-mail server, waiting for conditions with a bound, and
# looking at the tray icon's pixels. Source it from bash.
#
# Every process started here is recorded and ended by h_cleanup, newest first;
# callers install it with `trap h_cleanup EXIT`.

H_PIDS=()
H_VERBOSE=${H_VERBOSE:-1}

h_log() {
    [ "$H_VERBOSE" = 0 ] || printf '%s\n' "$*" >&2
}

h_die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Remembers a process for h_cleanup.
h_track() {
    H_PIDS+=("$1")
}

# Starts a command in the background with its output in LOG, remembers it for
# h_cleanup and leaves its process id in H_PID.
#   h_run_logged LOG COMMAND [ARG...]
h_run_logged() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    H_PID=$!
    h_track "$H_PID"
}

# Ends one process: TERM, then KILL when it has not gone after a few seconds.
h_stop() {
    local pid=$1 i
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" 2>/dev/null || true
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        h_log "process $pid did not end on TERM; killing it"
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

# Ends every recorded process, the newest first.
h_cleanup() {
    local i
    set +e # one failing stop must not leave the others running
    for ((i = ${#H_PIDS[@]} - 1; i >= 0; i--)); do
        h_stop "${H_PIDS[i]}"
    done
    H_PIDS=()
}

# h_require TOOL...: ends the run as skipped (status 77) when a tool is missing.
h_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (tools/setup.sh installs it)"
            exit 77
        fi
    done
}

# Ends the run unless it has a session bus of its own.
h_require_bus() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || {
        echo "error: run this inside a private session bus" >&2
        exit 1
    }
}

# h_begin_run WHAT: the frame of a checking run in the scratch folder $scratch
# that the caller has made. The folder goes at the end unless the run fails or
# KEEP_SCRATCH is set ("WHAT kept in ..." then names it); every recorded
# process ends with the run; pass and fail report one check each and count the
# failures in $failures.
h_begin_run() {
    H_KEPT=$1
    trap h_finish_run EXIT
    failures=0
    pass() { echo "ok: $*"; }
    fail() {
        echo "FAIL: $*" >&2
        failures=$((failures + 1))
    }
}

# h_begin_desktop_run WHAT: a checking run (as h_begin_run WHAT) in a new
# scratch folder $scratch, on a virtual X server of its own; the run is
# skipped without Xvfb and needs a session bus of its own.
h_begin_desktop_run() {
    h_require Xvfb
    h_require_bus
    scratch=$(mktemp -d)
    h_begin_run "$1"
    h_start_xvfb "$scratch"
}

h_finish_run() {
    local status=$?
    h_cleanup
    if [ "$status" = 0 ] && [ -z "${KEEP_SCRATCH:-}" ]; then
        rm -rf "$scratch"
    else
        echo "$H_KEPT kept in $scratch" >&2
    fi
}

# h_end_run MESSAGE [LOG]: fails the run, showing LOG, when a check failed;
# prints MESSAGE otherwise.
h_end_run() {
    if [ "$failures" -gt 0 ]; then
        if [ -n "${2:-}" ]; then
            echo "--- program log" >&2
            cat "$2" >&2 2>/dev/null || true
        fi
        exit 1
    fi
    echo "$1"
}

# h_show_logs FILE...: prints each named file of the scratch folder $scratch
# under a line naming it, for a run that failed.
h_show_logs() {
    local f
    for f in "$@"; do
        echo "--- $f" >&2
        cat "$scratch/$f" >&2 2>/dev/null || true
    done
}

# h_program_folder FOLDER ORLNTF FOLDER_TOOL: a program folder holding the
# program and one account, Erin, prepared through the store's own code.
h_program_folder() {
    local prog=$1 orlntf=$2 folder_tool=$3
    mkdir -p "$prog"
    cp "$orlntf" "$prog/orlntf"
    printf 'Erin\terin\tpass word&1\n' | "$folder_tool" "$prog" --time 10 >/dev/null
}

# h_serve_desktop SIM MAILBOXES ORLNTF FOLDER_TOOL: in the scratch folder
# $scratch, the secret store and the notification service on the session bus
# (its log is $notifications), the simulated server on MAILBOXES, and a
# program folder $prog for ORLNTF.
h_serve_desktop() {
    local sim=$1 mailboxes=$2 orlntf=$3 folder_tool=$4
    h_start_keyring "$scratch"
    h_start_notifications "$scratch"
    # shellcheck disable=SC2034 # read by the calling script
    notifications=$scratch/notifications.log
    h_serve_mailboxes "$sim" "$mailboxes" "$scratch"
    prog=$scratch/program
    h_program_folder "$prog" "$orlntf" "$folder_tool"
}

# h_end_on_term PID [SECONDS] [LABEL]: sends SIGTERM and reports whether the
# program ended within SECONDS (10 by default) and with status 0; LABEL, when
# given, leads each message. Fails only when it is still running.
h_end_on_term() {
    local pid=$1 seconds=${2:-10} label=${3:+$3: } status=0
    kill -TERM "$pid"
    h_ended() { ! kill -0 "$pid" 2>/dev/null; }
    if ! h_wait "$seconds" "${label}the program to end" h_ended; then
        fail "${label}still running $seconds s after SIGTERM"
        return 1
    fi
    wait "$pid" || status=$?
    if [ "$status" = 0 ]; then pass "${label}ended on SIGTERM with status 0"; else fail "${label}ended on SIGTERM with status $status"; fi
}

# What a condition returns to make h_wait give up at once (a process it
# depends on has ended, say).
H_GIVE_UP=99

# h_wait SECONDS WHAT COMMAND...: runs COMMAND every H_POLL seconds (0.1 by
# default) until it succeeds; fails with a message naming WHAT when SECONDS
# pass first, or at once when COMMAND returns H_GIVE_UP.
h_wait() {
    local seconds=$1 what=$2 status
    shift 2
    local deadline=$((SECONDS + seconds))
    while true; do
        status=0
        "$@" || status=$?
        [ "$status" != 0 ] || return 0
        if [ "$status" = "$H_GIVE_UP" ]; then
            printf 'error: gave up waiting for %s\n' "$what" >&2
            return 1
        fi
        if ((SECONDS >= deadline)); then
            printf 'error: timed out after %ss waiting for %s\n' "$seconds" "$what" >&2
            return 1
        fi
        sleep "${H_POLL:-0.1}"
    done
}

# The processes that must still be there while we wait; a wait fails early
# when one of them has died.
h_alive() {
    local pid
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null || return 1
    done
}

# Starts Xvfb on a display number it picks itself and exports DISPLAY.
# $1: scratch folder for its log. The screen is H_XVFB_SCREEN (WIDTHxHEIGHT, 800x600 by default).
h_start_xvfb() {
    local scratch=$1 fifo
    fifo=$scratch/xvfb.display
    rm -f "$fifo"
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 "${H_XVFB_SCREEN:-800x600}x24" -nolisten tcp -noreset 3>"$fifo" >"$scratch/xvfb.log" 2>&1 &
    H_XVFB_PID=$!
    h_track "$H_XVFB_PID"
    h_wait 15 "the virtual X server" test -s "$fifo" || { cat "$scratch/xvfb.log" >&2; return 1; }
    DISPLAY=:$(tr -d '[:space:]' <"$fifo")
    export DISPLAY
    unset WAYLAND_DISPLAY
    h_wait 10 "the virtual X server to answer" xdpyinfo_ok || return 1
    h_log "virtual X server on $DISPLAY"
}

xdpyinfo_ok() {
    xwininfo -root >/dev/null 2>&1
}

# Starts trayer as the tray host, by default along the top edge with icons
# from the left. $1: scratch folder for its log; $2, $3: edge and alignment
# (top or bottom; left, center or right).
h_start_trayer() {
    local scratch=$1 edge=${2:-top} align=${3:-left}
    trayer --edge "$edge" --align "$align" --widthtype request --height 24 --SetDockType false \
        --transparent false >"$scratch/trayer.log" 2>&1 &
    H_TRAYER_PID=$!
    h_track "$H_TRAYER_PID"
    h_wait 30 "the tray host" h_trayer_panel >/dev/null || { cat "$scratch/trayer.log" >&2; return 1; }
}

# Prints the id of trayer's panel window.
h_trayer_panel() {
    xwininfo -root -tree 2>/dev/null | awk '/"panel": \("panel" "trayer"\)/ { print $1; found = 1; exit } END { exit !found }'
}

# A Secret Service on the current session bus: gnome-keyring with a login
# keyring unlocked by a throw-away password. Only for a private bus and HOME.
h_start_keyring() {
    local scratch=$1
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || h_die "no session bus for the secret store"
    printf %s demo | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$scratch/keyring.log" 2>&1 &
    H_KEYRING_PID=$!
    h_track "$H_KEYRING_PID"
    h_wait 15 "the secret store" h_bus_has org.freedesktop.secrets || { cat "$scratch/keyring.log" >&2; return 1; }
}

# A desktop notification service on the current session bus that shows
# nothing and logs every call it gets (python3-dbusmock's notification
# daemon). Only for a private bus.
h_start_notifications() {
    local scratch=$1
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || h_die "no session bus for the notification service"
    /usr/bin/python3 -m dbusmock --session --template notification_daemon -l "$scratch/notifications.log" \
        >"$scratch/notification-service.log" 2>&1 &
    H_NOTIFY_PID=$!
    h_track "$H_NOTIFY_PID"
    h_wait 15 "the notification service" h_bus_has org.freedesktop.Notifications ||
        { cat "$scratch/notification-service.log" >&2; return 1; }
}

h_bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# h_start_sim SIM DATA LOG SCRATCH [OPTION...]: starts the simulated web-mail
# server on a free port, with any further options (--tls CERT KEY, say); sets
# H_SIM_PORT and H_SIM_PID.
h_start_sim() {
    local sim=$1 data=$2 log=$3 scratch=$4 out
    shift 4
    out=$scratch/webmail-sim.out
    : >"$out"
    "$sim" --port 0 --data "$data" --log "$log" "$@" >"$out" 2>&1 &
    H_SIM_PID=$!
    h_track "$H_SIM_PID"
    h_wait 15 "the simulated web-mail server" h_sim_listening "$out" || { cat "$out" >&2; return 1; }
    H_SIM_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$out" | head -n 1)
    h_log "simulated web-mail server on 127.0.0.1:$H_SIM_PORT"
}

# h_make_test_authority DIR: a throw-away certificate authority and a server
# certificate for 127.0.0.1, ::1 and localhost signed by it, made with the
# openssl command: DIR/ca.pem (for SSL_CERT_FILE), DIR/server.pem, DIR/server.key.
h_make_test_authority() {
    local dir=$1
    h_require openssl
    mkdir -p "$dir"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj "/CN=ORLNTF demo authority" -keyout "$dir/ca.key" -out "$dir/ca.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n' \
        >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
        -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
    h_log "test authority and server certificate in $dir"
}

# h_serve_mailboxes SIM MAILBOXES SCRATCH: the simulated server on a copy of
# MAILBOXES, logging its requests to SCRATCH/requests.log; the program is
# pointed at it.
h_serve_mailboxes() {
    local sim=$1 mailboxes=$2 scratch=$3
    cp "$mailboxes" "$scratch/mailboxes.sim"
    h_start_sim "$sim" "$scratch/mailboxes.sim" "$scratch/requests.log" "$scratch"
    export ORLNTF_WEBMAIL_HOST=127.0.0.1:$H_SIM_PORT
}

h_sim_listening() {
    kill -0 "$H_SIM_PID" 2>/dev/null || return "$H_GIVE_UP"
    grep -q '^listening on 127\.0\.0\.1:[0-9]' "$1"
}

# Prints the id of the window that the tray host embedded for the program
# whose window class is $1: a window of that class that has been reparented
# away from the root window.
h_icon_window() {
    local class=$1 root w parent
    root=$(xwininfo -root 2>/dev/null | awk '/Window id:/ { print $4; exit }')
    for w in $(xdotool search --classname "^$class\$" 2>/dev/null); do
        parent=$(xwininfo -id "$w" -children 2>/dev/null | awk '/Parent window id:/ { print $4; exit }')
        if [ -n "$parent" ] && [ "$parent" != "$root" ] && [ "$parent" != 0x0 ]; then
            printf '%s\n' "$w"
            return 0
        fi
    done
    return 1
}

# h_menu_window ICON: prints the id of the program's open menu, a visible
# window of class orlntf other than its icon window ICON. The menu has no title
# of its own: Qt names it after the program.
h_menu_window() {
    local icon=$1 win
    for win in $(xdotool search --onlyvisible --classname '^orlntf$' 2>/dev/null); do
        [ "$win" != "$icon" ] && [ "$(xdotool getwindowname "$win" 2>/dev/null)" = orlntf ] || continue
        printf '%s\n' "$win"
        return 0
    done
    return 1
}

# Prints "X Y WIDTH HEIGHT" of a window on the screen.
h_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 }
        /Height:/ { h = $2 }
        END { print x, y, w, h }'
}

# h_count_pixels WINDOW: prints "RED WHITE TOTAL", the numbers of strongly red,
# of near-white and of all pixels the window shows now.
h_count_pixels() {
    import -window "$1" -depth 8 txt:- 2>/dev/null | awk '
        NR > 1 {
            # "x,y: (r,g,b)  #RRGGBB  ..."
            lp = index($0, "("); rp = index($0, ")")
            if (lp == 0 || rp <= lp) next
            n = split(substr($0, lp + 1, rp - lp - 1), c, ",")
            if (n < 3) next
            r = c[1] + 0; g = c[2] + 0; b = c[3] + 0; total++
            if (r >= 180 && g <= 90 && b <= 90) red++
            if (r >= 235 && g >= 235 && b >= 235) white++
        }
        END { print red + 0, white + 0, total + 0 }'
}

# Waits (up to $2 seconds) until a window shows the same picture twice in a
# row 0.2 s apart: it has painted and settled.
h_wait_settled() {
    local win=$1 seconds=$2 before="" now deadline
    deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        now=$(import -window "$win" rgb:- 2>/dev/null | md5sum)
        [ "$now" != "$before" ] || return 0
        before=$now
        sleep 0.2
    done
    return 1
}

# h_shot WINDOW FILE [SCALE%]: saves what the window shows as a PNG, enlarged
# without smoothing when a scale is given.
h_shot() {
    if [ -n "${3:-}" ]; then
        import -window "$1" -filter point -resize "$3" "$2"
    else
        import -window "$1" "$2"
    fi
}
