#!/usr/bin/python3
"""A stand-in for the desktop portal's FileChooser interface on the session bus.

Owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.FileChooser.OpenFile at
/org/freedesktop/portal/desktop (version 3, which offers folder selection). Each OpenFile call
returns the path of its Request object and then emits that Request's Response signal with the
answer chosen below. Prints "READY <pid>" on stdout once the name is owned.

Every call is appended to the log as one JSON line before it is answered, for example:
  {"method": "OpenFile", "options": {"accept_label": "Choose", "directory": true, ...},
   "parent_window": "x11:2a00004", "title": "Choose folder"}

Options:
  --log PATH    where the calls are recorded (required)
  --uri URI     answer with success (0) and this one URI in "uris"
  --cancel      answer with "cancelled by the user" (1) and no URIs
  --delay-ms N  answer N ms after the call returned, as a person would (default: 150)
"""

import argparse
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"

XML = f"""
<node>
  <interface name="{CHOOSER}">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def printable(value):
    if isinstance(value, bytes):
        return value.rstrip(b"\0").decode("utf-8", "replace")
    return str(value)


def request_path(sender, token):
    return f"{PATH}/request/{sender.lstrip(':').replace('.', '_')}/{token}"


def main():
    parser = argparse.ArgumentParser(description="Fake desktop portal (FileChooser interface)")
    parser.add_argument("--log", required=True)
    answer = parser.add_mutually_exclusive_group(required=True)
    answer.add_argument("--uri")
    answer.add_argument("--cancel", action="store_true")
    parser.add_argument("--delay-ms", type=int, default=150)
    args = parser.parse_args()

    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    conn.set_exit_on_close(False)
    conn.connect("closed", lambda *_: loop.quit())
    serial = [0]

    def on_call(_conn, sender, _path, interface, method, params, invocation):
        if interface != CHOOSER or method != "OpenFile":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        parent_window, title, options = params.unpack()
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": method, "parent_window": parent_window,
                                  "title": title, "options": options},
                                 sort_keys=True, default=printable) + "\n")
            log.flush()
        serial[0] += 1
        token = options.get("handle_token", f"dustwren{serial[0]}")
        handle = request_path(sender, token)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if args.cancel:
            response, results = 1, {}
        else:
            response, results = 0, {"uris": GLib.Variant("as", [args.uri])}

        # A person answers a while after the dialog opened. Answering in the same instant as the
        # reply lets the toolkit see the Response before it has handled the reply, which no real
        # portal does, and the toolkit does not survive that.
        def respond():
            conn.emit_signal(sender, handle, REQUEST, "Response",
                             GLib.Variant("(ua{sv})", (response, results)))
            return False

        GLib.timeout_add(args.delay_ms, respond)

    def on_get_property(_conn, _sender, _path, _interface, prop):
        return GLib.Variant("u", 3) if prop == "version" else None

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], on_call, on_get_property, None)

    def on_acquired(_conn, _name):
        print(f"READY {os.getpid()}", flush=True)

    Gio.bus_own_name_on_connection(conn, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, None)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
