#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up the machine, builds ORLNTF and runs it from a demo folder (./demo)
# against a local simulated web-mail server with three accounts and new mail,
# so the tray reports new mail within seconds.
#
#   tools/run.sh              on your desktop when there is one ($DISPLAY or
#                             $WAYLAND_DISPLAY), with your session bus and
#                             secret store; ends when you choose " Exit ORLNTF"
#                             in the tray menu (or press Ctrl-C here)
#   tools/run.sh --headless   in a virtual X server with trayer as the tray host,
#                             a private session bus and secret store: waits for
#                             the new-mail look and its desktop notification
#                             (to a logging stand-in service), saves screenshots of the tray,
#                             its menu, the new-mail window and the options
#                             dialog's three tabs in demo/screenshots/,
#                             then stops everything
#   --keep                    with --headless (or no desktop): keep it running
#                             after the screenshots, until Ctrl-C
#   --tls                     the server speaks only TLS, with a throw-away
#                             authority and certificate made here (SSL_CERT_FILE
#                             points at it) and Strict-Transport-Security; the
#                             demo's "Always use a secure connection (https)"
#                             is on, so the check goes over TLS from its login.
#                             The demo keeps that switch and the hosts it learns
#                             in demo/config and demo/state. ORLNTF_DEMO_TLS=1
#                             does the same.
#   --build DIR               build folder (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
headless=0
keep=0
inner=0
tls=${ORLNTF_DEMO_TLS:-0}
while [ $# -gt 0 ]; do
    case $1 in
    --headless) headless=1; shift ;;
    --keep) keep=1; shift ;;
    --tls) tls=1; shift ;;
    --build) build=$2; shift 2 ;;
    --inner) inner=1; shift ;;
    -h | --help) sed -n '3,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (try --help)" >&2; exit 2 ;;
    esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
fi

demo=$root/demo
server=$demo/server
shots=$demo/screenshots

if [ "$inner" = 0 ]; then
    bash "$root/tools/setup.sh"
    # The same build type as tools/test.sh, so both share one build folder.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # Only what the demo runs; tools/test.sh builds the rest.
    cmake --build "$build" -j "$(nproc)" --target orlntf webmail-sim orlntf-demo-folder

    # A fresh demo folder each time: the program file, its settings and
    # profiles (written below), and the server's data and logs beside them.
    rm -rf "$demo"
    mkdir -p "$server" "$shots"
    cp "$build/orlntf" "$demo/orlntf"
    cp "$root/tools/demo/mailboxes.sim" "$server/mailboxes.sim"

    if [ "$headless" = 1 ]; then
        # A world of its own, so the throw-away secret store never touches yours.
        # shellcheck source=demo/private-session.sh
        source "$root/tools/demo/private-session.sh"
        rc=0
        inner_args=(--inner --headless --build "$build")
        [ "$keep" = 0 ] || inner_args+=(--keep)
        [ "$tls" = 0 ] || inner_args+=(--tls)
        private_session orlntf-demo bash "$0" "${inner_args[@]}" || rc=$?
        exit "$rc"
    fi
fi

# shellcheck source=demo/harness.sh
source "$root/tools/demo/harness.sh"
trap h_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$headless" = 1 ]; then
    h_start_xvfb "$server"
    h_start_trayer "$server"
    h_start_keyring "$server"
    h_start_notifications "$server"
fi

sim_options=()
folder_options=()
scheme=http
if [ "$tls" = 1 ]; then
    # Only TLS on the server's port: a request that reached it came over TLS.
    h_make_test_authority "$server/tls"
    export SSL_CERT_FILE=$server/tls/ca.pem
    export XDG_CONFIG_HOME=$demo/config XDG_STATE_HOME=$demo/state
    sim_options=(--tls "$server/tls/server.pem" "$server/tls/server.key" --hsts max-age=86400)
    folder_options=(--always-secure)
    scheme=https
fi
h_start_sim "$build/tools/webmail-sim/webmail-sim" "$server/mailboxes.sim" "$server/requests.log" "$server" \
    "${sim_options[@]}"
export ORLNTF_WEBMAIL_HOST=127.0.0.1:$H_SIM_PORT

# Profiles and settings through the store's own code: passwords go into the
# secret store of this session.
grep -v '^#' "$root/tools/demo/profiles.tsv" |
    "$build/tools/demo/orlntf-demo-folder" "$demo" --time 1 "${folder_options[@]}"

# Over TLS: the login reached the TLS-only server, and its Strict-Transport-Security
# answer left the host in the state folder.
tls_report() {
    [ "$tls" = 1 ] || return 0
    local logins
    logins=$(grep -ac '^GET /prog/login' "$server/requests.log" 2>/dev/null || true)
    echo "over TLS: $logins logins at the TLS-only server on 127.0.0.1:$H_SIM_PORT (certificate checked against $SSL_CERT_FILE)"
    if [ -s "$XDG_STATE_HOME/orlntf/strict-transport" ]; then
        echo "remembered from Strict-Transport-Security: $(tr '\n' ' ' <"$XDG_STATE_HOME/orlntf/strict-transport")"
    fi
}

# The tray's picture and hint changes go to the log, for the waits below and
# for anyone curious.
export QT_LOGGING_RULES="orlntf.tray.debug=true"
export QT_MESSAGE_PATTERN="%{time hh:mm:ss.zzz} %{category}: %{message}"
log=$server/orlntf.log
h_run_logged "$log" "$demo/orlntf"
orlntf_pid=$H_PID

running() {
    h_alive "$orlntf_pid" && return 0
    echo "orlntf ended early; its log ($log):" >&2
    cat "$log" >&2
    return "$H_GIVE_UP"
}

if [ "$headless" = 0 ]; then
    cat <<EOF

ORLNTF is running from $demo (in your tray), checking every minute
against the simulated web-mail server on $scheme://127.0.0.1:$H_SIM_PORT.
  accounts:  $server/mailboxes.sim (edit it to add new mail; the server reads it again)
  requests:  $server/requests.log
  program:   $log
The demo accounts' passwords are in your secret store (service "ORLNTF").
When your desktop has a notification service, the new mail shows there too.
Choose " Exit ORLNTF" in its tray menu, or press Ctrl-C here, to end the demo.
EOF
    if [ "$tls" = 1 ]; then
        cat <<EOF
The server speaks only TLS; its certificate comes from a throw-away authority
($SSL_CERT_FILE). The demo's switch is in $XDG_CONFIG_HOME/orlntf, and
the hosts it learns from Strict-Transport-Security in $XDG_STATE_HOME/orlntf.
EOF
    fi
    started=$SECONDS
    wait "$orlntf_pid" || true
    if ((SECONDS - started < 5)); then
        echo "orlntf ended at once: is another ORLNTF running already? (only one runs per user)" >&2
        exit 1
    fi
    exit 0
fi

# Headless: the icon in the tray, then the new-mail look (a red count in the
# picture on a white envelope), then the new-mail window by a double click.
icon_in_tray() { running && h_icon_window orlntf >/dev/null; }
h_wait 30 "the icon in the tray" icon_in_tray
icon=$(h_icon_window orlntf)

red_count_shown() {
    running || return
    local red white total
    read -r red white total < <(h_count_pixels "$icon")
    [ "$total" -gt 0 ] && [ "$red" -ge $((total / 40)) ] && [ "$white" -ge $((total / 10)) ]
}
h_wait 60 "the new-mail look in the tray" red_count_shown
h_shot "$icon" "$shots/tray-icon.png" 800%
# The look blinks: the other picture is the idle notebook.
idle_frame_shown() {
    running || return
    local red white total
    read -r red white total < <(h_count_pixels "$icon")
    [ "$red" -lt $((total / 200 + 1)) ]
}
if h_wait 5 "the other picture of the new-mail look" idle_frame_shown; then
    h_shot "$icon" "$shots/tray-icon-other-frame.png" 800%
fi
# The whole tray, taken while the count picture shows again.
panel=$(h_trayer_panel)
h_wait 5 "the count picture again" red_count_shown || true
h_shot "$panel" "$shots/tray.png"
echo "the tray shows the new-mail look: $(grep -o 'hint Double click.*' "$log" | tail -n 1 | sed 's/^hint //')"
tls_report
# The desktop was told too: the notification service logged the call.
notified() { running && grep -q 'Notify' "$server/notifications.log" 2>/dev/null; }
if h_wait 10 "the new-mail notification" notified; then
    echo "the desktop got a notification: $(grep 'Notify' "$server/notifications.log" | tail -n 1)"
else
    echo "(no desktop notification was sent)" >&2
fi

# A single click opens the tray menu (after the wait for a double click).
read -r x y w h < <(h_geometry "$icon")
menu_window() {
    local win
    for win in $(xdotool search --onlyvisible --classname '^orlntf$' 2>/dev/null); do
        [ "$win" != "$icon" ] || continue
        [ "$(xdotool getwindowname "$win" 2>/dev/null)" != "New E-mail !" ] || continue
        printf '%s\n' "$win"
        return 0
    done
    return 1
}
menu_shown() { running && menu_window >/dev/null; }
menu_gone() { running && ! menu_window >/dev/null; }
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
if h_wait 10 "the tray menu" menu_shown; then
    menu=$(menu_window)
    h_wait_settled "$menu" 5 || true
    h_shot "$menu" "$shots/tray-menu.png"
    xdotool key Escape
    h_wait 5 "the tray menu to close" menu_gone || true
fi

# The options dialog, chosen from the menu by keyboard, and each of its tabs.
options_window() { xdotool search --onlyvisible --name '^Options for Orlavin E-Mail Notify$' 2>/dev/null | head -n 1; }
options_shown() { running && [ -n "$(options_window)" ]; }
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
if h_wait 10 "the tray menu" menu_shown; then
    xdotool key Down Down Return
    if h_wait 10 "the options dialog" options_shown; then
        dialog=$(options_window)
        read -r dx dy dw dh < <(h_geometry "$dialog")
        tab=0
        for name in mail-server dial-up desktop; do
            # The three tab headers share the dialog's width, below its caption bar.
            xdotool mousemove --sync $((dx + dw * (2 * tab + 1) / 6)) $((dy + 32)) click 1
            sleep 0.3
            h_wait_settled "$dialog" 5 || true
            h_shot "$dialog" "$shots/options-$name.png"
            tab=$((tab + 1))
        done
        xdotool mousemove --sync $((dx + dw * 1 / 6)) $((dy + 32)) click 1
        # Out of the way of the new-mail window (there is no window manager to close it).
        xdotool windowmove "$dialog" 2000 0
    else
        echo "(no options dialog appeared; no screenshots of it)" >&2
        xdotool key Escape
    fi
fi

# A double click opens the new-mail window.
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click --repeat 2 --delay 100 1
window_shown() { running && xdotool search --onlyvisible --name '^New E-mail !$' >/dev/null 2>&1; }
if h_wait 15 "the new-mail window" window_shown; then
    win=$(xdotool search --onlyvisible --name '^New E-mail !$' | head -n 1)
    h_wait_settled "$win" 5 || true
    h_shot "$win" "$shots/new-mail-window.png"
else
    echo "(no new-mail window appeared after the double click; no screenshot of it)" >&2
fi

echo "screenshots:"
ls -1 "$shots"/*.png | sed 's/^/  /'

if [ "$keep" = 1 ]; then
    cat <<EOF

Still running (virtual display $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS).
  accounts:  $server/mailboxes.sim (edit it to add new mail)
  requests:  $server/requests.log
  program:   $log
Press Ctrl-C to stop everything.
EOF
    wait "$orlntf_pid" || true
fi
