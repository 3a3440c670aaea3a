#!/usr/bin/python3
"""The desktop around Kivo on a private session bus, for tests: a tray (a StatusNotifierWatcher) and a
notification service that reads markup in bodies (logging each body as received and as it would show it,
read as Pango markup the way such services read it), both writing what they are told as JSON lines to a
log, and a control object ("org.kivo.TestDesktop" at /) through which a test clicks the tray menu's items,
reads the menu and the tray item's title, and clicks a notification. Every control call answers at once;
what it sets off is logged when it has happened.

usage: desktop_double.py LOG [--no-watcher]
"""
import json
import sys

import gi

gi.require_version("Pango", "1.0")
from gi.repository import Gio, GLib, Pango  # noqa: E402

WATCHER_XML = """
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

NOTIFY_XML = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""

CONTROL_XML = """
<node><interface name="org.kivo.TestDesktop">
  <method name="ClickMenu"><arg type="s" direction="in"/></method>
  <method name="ReadMenu"/>
  <method name="ReadTitle"/>
  <method name="ClickNotice"><arg type="u" direction="in"/></method>
</interface></node>"""

log_path = sys.argv[1]
with_watcher = "--no-watcher" not in sys.argv[2:]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []  # (bus name, object path) of each registered tray item
notices = {}  # id -> the sender that asked for it
next_id = [1]


def log(**event):
    with open(log_path, "a") as f:
        f.write(json.dumps(event) + "\n")


def watcher_call(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        name, obj = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append((name, obj))
        log(event="register", name=name, path=obj)
        conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                         "StatusNotifierItemRegistered", GLib.Variant("(s)", (name + obj,)))
    invocation.return_value(None)


def watcher_property(conn, sender, path, iface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [n + p for n, p in items])
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def notify_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = replaces or next_id[0]
        next_id[0] += 1
        notices[nid] = sender
        try:
            shown = Pango.parse_markup(body, -1, "\0")[2]
        except GLib.Error as e:
            shown = "markup error: " + e.message
        log(event="notify", id=nid, app=app, summary=summary, body=body, shown=shown, actions=actions,
            icon=icon)
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("desktop-double", "kivo", "1", "1.2")))


def with_item_property(prop, then):
    """Calls then(bus name, value) for the last registered item, once its property is read."""
    if not items:
        log(event="error", what="no tray item registered")
        return
    name, obj = items[-1]

    def got(conn, result):
        try:
            value = conn.call_finish(result).unpack()[0]
        except GLib.Error as e:
            log(event="error", what=str(e))
            return
        then(name, value)

    bus.call(name, obj, "org.freedesktop.DBus.Properties", "Get",
             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), GLib.VariantType("(v)"),
             Gio.DBusCallFlags.NONE, 5000, None, got)


def with_menu(then):
    """Calls then(bus name, menu path) for the last registered item, once its Menu property is read."""
    with_item_property("Menu", then)


def with_layout(then):
    """Calls then(bus name, menu path, [(id, label, enabled)]) for the menu's top-level items."""
    def menu_read(name, menu):
        def got(conn, result):
            try:
                revision, layout = conn.call_finish(result).unpack()
            except GLib.Error as e:
                log(event="error", what=str(e))
                return
            entries = []
            for child in layout[2]:
                cid, props, _ = child
                if props.get("type") == "separator":
                    continue
                entries.append((cid, props.get("label", ""), props.get("enabled", True)))
            then(name, menu, entries)

        bus.call(name, menu, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                 None, Gio.DBusCallFlags.NONE, 5000, None, got)

    with_menu(menu_read)


def control_call(conn, sender, path, iface, method, params, invocation):
    invocation.return_value(None)
    if method == "ReadMenu":
        with_layout(lambda name, menu, entries: log(
            event="menu", items=[{"label": l, "enabled": e} for _, l, e in entries]))
    elif method == "ReadTitle":
        with_item_property("Title", lambda name, title: log(event="title", title=title))
    elif method == "ClickMenu":
        label = params.unpack()[0]

        def click(name, menu, entries):
            for cid, l, _ in entries:
                if l == label:
                    bus.call(name, menu, "com.canonical.dbusmenu", "Event",
                             GLib.Variant("(isvu)", (cid, "clicked", GLib.Variant("i", 0), 0)), None,
                             Gio.DBusCallFlags.NONE, 5000, None,
                             lambda c, r: log(event="clicked", label=label))
                    return
            log(event="error", what="no menu item " + label)

        with_layout(click)
    elif method == "ClickNotice":
        nid = params.unpack()[0]
        if nid in notices:
            bus.emit_signal(notices[nid], "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                            "ActionInvoked", GLib.Variant("(us)", (nid, "default")))
            bus.emit_signal(notices[nid], "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                            "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
            log(event="noticeclicked", id=nid)


def serve(xml, path, method, prop=None):
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
    bus.register_object(path, info, method, prop, None)


def own(name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != 1:
        log(event="error", what="name taken: " + name)


serve(NOTIFY_XML, "/org/freedesktop/Notifications", notify_call)
serve(CONTROL_XML, "/", control_call)
own("org.freedesktop.Notifications")
if with_watcher:
    serve(WATCHER_XML, "/StatusNotifierWatcher", watcher_call, watcher_property)
    own("org.kde.StatusNotifierWatcher")
own("org.kivo.TestDesktop")
log(event="ready")
GLib.MainLoop().run()
