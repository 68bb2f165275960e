#!/usr/bin/python3
"""A stand-in for the desktop portal's Settings interface on the session bus.

Owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.Settings.Read at
/org/freedesktop/portal/desktop. Prints "READY <pid>" on stdout once the name is owned.

Options:
  --answer 1|2|0|none   colour scheme Read answers with (1 dark, 2 light, 0 no preference);
                        "none" answers with the portal's NotFound error (default: 2)
  --wrap double|single  "(v)" holding "v" holding "u", as the real portal sends, or "(v)"
                        holding "u" (default: double)
  --delay-ms N          answer Read only after N milliseconds (default: 0)
  --address ADDR        bus address (default: the session bus of the environment)

Control interface org.dustwren.test.FakePortal on the same name and path, so that the signals
it triggers come from the owner of the portal's name:
  SetColorScheme(u)            change the answer and emit SettingChanged for color-scheme
  EmitSettingChanged(s, s, v)  emit SettingChanged with this namespace, key and value
"""

import argparse
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "org.dustwren.test.FakePortal"
APPEARANCE = "org.freedesktop.appearance"
COLOR_SCHEME = "color-scheme"

XML = f"""
<node>
  <interface name="{SETTINGS}">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="{CONTROL}">
    <method name="SetColorScheme">
      <arg type="u" name="scheme" direction="in"/>
    </method>
    <method name="EmitSettingChanged">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    parser = argparse.ArgumentParser(description="Fake desktop portal (Settings interface)")
    parser.add_argument("--answer", choices=["0", "1", "2", "none"], default="2")
    parser.add_argument("--wrap", choices=["double", "single"], default="double")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--address")
    args = parser.parse_args()

    state = {"answer": args.answer}
    loop = GLib.MainLoop()

    if args.address:
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        conn = Gio.DBusConnection.new_for_address_sync(args.address, flags, None, None)
    else:
        conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    conn.set_exit_on_close(False)
    conn.connect("closed", lambda *_: loop.quit())

    def emit(namespace, key, value):
        conn.emit_signal(None, PATH, SETTINGS, "SettingChanged",
                         GLib.Variant("(ssv)", (namespace, key, value)))

    def read_reply(invocation, namespace, key):
        if namespace != APPEARANCE or key != COLOR_SCHEME or state["answer"] == "none":
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
            return False
        inner = GLib.Variant("u", int(state["answer"]))
        if args.wrap == "double":
            inner = GLib.Variant("v", inner)
        invocation.return_value(GLib.Variant("(v)", (inner,)))
        return False

    def on_call(_conn, _sender, _path, interface, method, params, invocation):
        if interface == SETTINGS and method == "Read":
            namespace, key = params.unpack()
            if args.delay_ms > 0:
                GLib.timeout_add(args.delay_ms, read_reply, invocation, namespace, key)
            else:
                read_reply(invocation, namespace, key)
        elif interface == CONTROL and method == "SetColorScheme":
            (scheme,) = params.unpack()
            state["answer"] = str(scheme)
            emit(APPEARANCE, COLOR_SCHEME, GLib.Variant("u", scheme))
            invocation.return_value(None)
        elif interface == CONTROL and method == "EmitSettingChanged":
            emit(params.get_child_value(0).get_string(), params.get_child_value(1).get_string(),
                 params.get_child_value(2).get_variant())
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get_property(_conn, _sender, _path, _interface, prop):
        return GLib.Variant("u", 2) if prop == "version" else None

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for iface in node.interfaces:
        conn.register_object(PATH, iface, on_call, on_get_property, None)

    def on_acquired(_conn, _name):
        print(f"READY {os.getpid()}", flush=True)

    # A predecessor that is still going away keeps the name for a moment: wait in the queue for
    # it instead of giving up.
    Gio.bus_own_name_on_connection(conn, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, None)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
