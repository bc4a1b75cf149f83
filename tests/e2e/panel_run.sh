#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program in a real StatusNotifierItem host: a desktop's panel with
# its notification area (xfce4-panel's systray plugin or lxqt-panel's
# statusnotifier plugin, each the session's StatusNotifierWatcher too) in a
# virtual X server, gnome-keyring and a stand-in notification service on the
# private session bus, the simulated web-mail server with three new messages.
# Real clicks with xdotool on the icon the panel draws: it checks that the
# item registers and its count picture shows in the panel, that a double
# click runs the double click's command once (the new-mail window) and opens
# no menu, that a right click opens the panel's own menu made from the
# exported one and its " Options" opens the options dialog, that a middle
# click does nothing else, that a second check with the same mail sends no
# second notification, and that SIGTERM ends the program the normal way. It
# prints how many Activate calls the panel sent for the double click.
#
#   panel_run.sh xfce|lxqt ORLNTF WEBMAIL_SIM DEMO_FOLDER_TOOL
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

host=$1 orlntf=$2 sim=$3 folder_tool=$4
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_require Xvfb
case $host in
xfce) panel=xfce4-panel ;;
lxqt) panel=lxqt-panel ;;
*) echo "error: unknown panel $host" >&2; exit 2 ;;
esac
h_require "$panel"
h_require_bus
[ -n "${XDG_CONFIG_HOME:-}" ] || { echo "error: XDG_CONFIG_HOME is not set" >&2; exit 1; }

scratch=$(mktemp -d)
h_begin_run "logs and screenshot"
give_up() {
    fail "$*"
    h_show_logs orlntf.log panel.log notifications.log
    import -window root "$scratch/screen.png" 2>/dev/null || true
    exit 1
}

watcher_prop() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1" 2>/dev/null
}

h_start_xvfb "$scratch"

# A panel along the top edge holding only the notification area.
start_xfce() {
    # The panel's settings live in xfconf, which the bus starts with this
    # XDG_CONFIG_HOME.
    local channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$channel"
    cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
    # No window manager runs here, which the panel would wait for.
    xfce4-panel --disable-wm-check >"$scratch/panel.log" 2>&1 &
    h_track $!
    version="xfce4-panel $(xfce4-panel --version | awk 'NR == 1 { print $2 }')"
}
start_lxqt() {
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'INI'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
panelSize=32
iconSize=22

[statusnotifier]
type=statusnotifier
INI
    QT_QPA_PLATFORM=xcb lxqt-panel >"$scratch/panel.log" 2>&1 &
    h_track $!
    version="lxqt-panel $(dpkg-query -W -f='${Version}' lxqt-panel 2>/dev/null)"
}
"start_$host"
host_there() { watcher_prop IsStatusNotifierHostRegistered | grep -q true; }
h_wait 30 "the panel's StatusNotifierItem host" host_there || give_up "$panel did not serve a host"
pass "$version is the StatusNotifierWatcher with a host"

h_serve_desktop "$sim" "$here/three-new.sim" "$orlntf" "$folder_tool"

export QT_LOGGING_RULES="orlntf.tray.debug=true;orlntf.windows.debug=true"
export QT_MESSAGE_PATTERN="%{category}: %{message}"
log=$scratch/orlntf.log
h_run_logged "$log" "$prog/orlntf"
pid=$H_PID
running() { h_alive "$pid" || give_up "orlntf ended early"; }

# 1. The item registers with the panel's watcher.
registered() { running && watcher_prop RegisteredStatusNotifierItems | grep -q "StatusNotifierItem-$pid-1"; }
h_wait 20 "the item's registration" registered || give_up "the item never reached the panel's watcher"
pass "item registered: $(watcher_prop RegisteredStatusNotifierItems)"

# 2. The start-up check's count picture shows in the panel (red digit on white).
hint_shown() { running && grep -q 'hint Double click to view 3 new mail at [0-9]' "$log"; }
h_wait 30 "the new-mail hint" hint_shown || give_up "no hint \"Double click to view 3 new mail at ...\""
# Where the panel draws red pixels: the count picture.
red_box() {
    import -window root -crop 800x40+0+0 -depth 8 txt:- 2>/dev/null | awk '
        NR > 1 {
            split($1, p, "[,:]"); lp = index($0, "("); rp = index($0, ")")
            split(substr($0, lp + 1, rp - lp - 1), c, ",")
            if (c[1] + 0 >= 180 && c[2] + 0 <= 90 && c[3] + 0 <= 90) {
                x = p[1] + 0; y = p[2] + 0; n++
                if (n == 1 || x < x0) x0 = x; if (n == 1 || x > x1) x1 = x
                if (n == 1 || y < y0) y0 = y; if (n == 1 || y > y1) y1 = y
            }
        }
        END { if (n > 0) print int((x0 + x1) / 2), int((y0 + y1) / 2), n }'
}
icon_at=""
count_drawn() { running && icon_at=$(red_box) && [ -n "$icon_at" ]; }
if h_wait 10 "the count picture in the panel" count_drawn; then
    read -r icon_x icon_y red <<<"$icon_at"
    pass "the panel shows the count picture ($red red pixels around $icon_x,$icon_y)"
else
    give_up "the panel never showed the count picture"
fi
notified() { grep -c '"You have 3 new E-mail !!"' "$notifications" 2>/dev/null || true; }
h_wait 10 "the new-mail notification" test "$(notified)" -ge 1 || fail "no new-mail notification"

# 3. A real double click: the double click's command once, no menu.
xdotool mousemove "$icon_x" "$icon_y" sleep 0.3 click --repeat 2 --delay 120 1
shown() { running && grep -q "^orlntf.windows: shown $1\$" "$log"; }
if h_wait 10 "the new-mail window" shown 'New E-mail !'; then
    sleep 1
    activates=$(grep -c '^orlntf.tray: activated$' "$log" || true)
    commands=$(grep -c '^orlntf.tray: double click$' "$log" || true)
    if [ "$commands" = 1 ] && ! grep -q '^orlntf.windows: menu shown$' "$log"; then
        pass "double click: $activates Activate calls, one command (the new-mail window), no menu"
    else
        fail "double click: $activates Activate calls ran $commands commands"
    fi
else
    fail "no \"New E-mail !\" window after a double click"
fi

# 4. A right click opens the panel's menu, made from the exported one; its
#    second entry is " Options".
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 1
xdotool key Down Down Return
if h_wait 10 "the options dialog" shown 'Options for Orlavin E-Mail Notify'; then
    pass "right click: the panel's menu, its \" Options\" opened the options dialog"
else
    fail "the options dialog did not open from the panel's menu"
fi
if grep -q '^orlntf.tray: context menu asked for$' "$log"; then
    fail "the panel asked for the program's own menu"
fi

# 5. A middle click does nothing else (it stops the new-mail sound).
windows_before=$(grep -c '^orlntf.windows: shown' "$log" || true)
xdotool mousemove "$icon_x" "$icon_y" click 2
secondary() { running && grep -q '^orlntf.tray: secondary activation$' "$log"; }
if h_wait 10 "the middle click" secondary; then
    sleep 0.5
    if [ "$(grep -c '^orlntf.windows: shown' "$log" || true)" = "$windows_before" ] &&
        ! grep -q '^orlntf.windows: menu shown$' "$log"; then
        pass "middle click: SecondaryActivate, nothing opened"
    else
        fail "the middle click opened something"
    fi
else
    fail "the panel sent no SecondaryActivate for a middle click"
fi

# 6. A second check with the same mail sends no second notification.
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 1
xdotool key Down Return
checked_again() { running && [ "$(grep -c 'hint Double click to view 3 new mail at [0-9]' "$log")" -ge 2 ]; }
if h_wait 30 "the second check" checked_again; then
    sleep 1
    if [ "$(notified)" = 1 ]; then
        pass "the same new mail found again: no second notification"
    else
        fail "the same new mail was announced $(notified) times"
    fi
else
    fail "the panel's \" Check WebMail\" did not check again"
fi

# 7. SIGTERM ends the program the normal way and the item leaves the panel.
if h_end_on_term "$pid"; then
    gone() { ! watcher_prop RegisteredStatusNotifierItems | grep -q "StatusNotifierItem-$pid-1"; }
    if h_wait 10 "the item to leave" gone; then
        pass "the item left the panel"
    else
        fail "the item was still registered after the end"
    fi
fi

h_end_run "$panel run passed" "$log"
