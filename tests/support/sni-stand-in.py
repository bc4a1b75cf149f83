#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in StatusNotifierWatcher with a host, and a probe that plays the host.

  sni-stand-in.py watcher [--host-after MS]
                                    own org.kde.StatusNotifierWatcher on the
                                    session bus; prints "ready", then
                                    "registered SERVICE PATH" and
                                    "unregistered SERVICE" lines; ends on TERM.
                                    With --host-after, it reports no host for
                                    MS milliseconds, then a host registering
  sni-stand-in.py get SERVICE PROP  a string or boolean property of the item
  sni-stand-in.py tooltip SERVICE   the tool tip's title
  sni-stand-in.py icon SERVICE      "WIDTH HEIGHT RED WHITE OPAQUE" of the largest
                                    picture: pixels that are clearly red, white,
                                    and not transparent
  sni-stand-in.py activate SERVICE N   N Activate calls, one after the other
  sni-stand-in.py call SERVICE METHOD  one call of Activate, SecondaryActivate or
                                    ContextMenu at (0, 0)
  sni-stand-in.py menu SERVICE      the exported menu: "ID|LABEL|ENABLED|ICON" a line
  sni-stand-in.py click SERVICE LABEL  the host's Event "clicked" on that item
"""
import signal
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


def say(*words):
    print(*words, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus, host=True):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.host = host
        self.items = {}  # "service/path" -> service
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus",
                                "org.freedesktop.DBus", "/org/freedesktop/DBus")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        owner = self.bus.get_name_owner(name) if not name.startswith(":") else name
        key = name + path
        self.items[key] = owner
        say("registered", name, path)
        self.StatusNotifierItemRegistered(key)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, key):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, key):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def owner_changed(self, name, old, new):
        if new:
            return
        for key, owner in list(self.items.items()):
            if owner == old or key.startswith(name + "/"):
                del self.items[key]
                say("unregistered", key)
                self.StatusNotifierItemUnregistered(key)

    def props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(sorted(self.items), signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props()


def run_watcher(args):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    host_after = int(args[1]) if len(args) > 1 and args[0] == "--host-after" else None
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, host=host_after is None)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    if host_after is not None:
        def host_comes():
            watcher.host = True
            say("host registered")
            watcher.StatusNotifierHostRegistered()
            return False
        GLib.timeout_add(host_after, host_comes)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    say("ready")
    loop.run()
    del name, watcher


def item_props(bus, service):
    return dbus.Interface(bus.get_object(service, "/StatusNotifierItem"), PROPS)


def menu_of(bus, service):
    path = item_props(bus, service).Get(ITEM, "Menu")
    return dbus.Interface(bus.get_object(service, path), MENU)


def menu_items(bus, service):
    menu = menu_of(bus, service)
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    for child in layout[2]:
        yield int(child[0]), child[1]


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command = argv[1]
    if command == "watcher":
        run_watcher(argv[2:])
        return
    bus = dbus.SessionBus()
    service = argv[2]
    if command == "get":
        value = item_props(bus, service).Get(ITEM, argv[3])
        say(str(bool(value)).lower() if isinstance(value, dbus.Boolean) else str(value))
    elif command == "tooltip":
        say(str(item_props(bus, service).Get(ITEM, "ToolTip")[2]))
    elif command == "icon":
        pixmaps = item_props(bus, service).Get(ITEM, "IconPixmap")
        width, height, data = max(pixmaps, key=lambda p: int(p[0]) * int(p[1]))
        data = bytes(data)
        red = white = opaque = 0
        for i in range(0, len(data), 4):
            a, r, g, b = data[i], data[i + 1], data[i + 2], data[i + 3]
            if a < 128:
                continue
            opaque += 1
            if r > 180 and g < 90 and b < 90:
                red += 1
            elif r > 220 and g > 220 and b > 220:
                white += 1
        say(int(width), int(height), red, white, opaque)
    elif command == "activate":
        item = dbus.Interface(bus.get_object(service, "/StatusNotifierItem"), ITEM)
        for _ in range(int(argv[3])):
            item.Activate(0, 0)
    elif command == "call":
        item = dbus.Interface(bus.get_object(service, "/StatusNotifierItem"), ITEM)
        getattr(item, argv[3])(0, 0)
    elif command == "menu":
        for item_id, props in menu_items(bus, service):
            say("%d|%s|%s|%s" % (item_id, props.get("label", ""), str(bool(props.get("enabled", True))).lower(),
                                 "icon" if len(props.get("icon-data", b"")) > 0 else "none"))
    elif command == "click":
        for item_id, props in menu_items(bus, service):
            if props.get("label") == argv[3]:
                menu_of(bus, service).Event(item_id, "clicked", dbus.String("", variant_level=1),
                                            dbus.UInt32(0))
                return
        sys.exit("no item labelled %r" % argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
