#!/usr/bin/python3
"""A stand-in for a desktop file manager's org.freedesktop.FileManager1 service.

Owns org.freedesktop.FileManager1 and serves ShowFolders, ShowItems and ShowItemProperties
(each "(as uris, s startup_id)") at /org/freedesktop/FileManager1. Prints "READY <pid>" on stdout
once the name is owned.

Every call is appended to the log as one JSON line, written and flushed before the call is
answered, for example:
  {"method": "ShowFolders", "startup_id": "", "uris": ["file:///tmp/x%20y"]}

Options:
  --log PATH         where the calls are recorded (required)
  --answer MODE      "ok" (default), "error" (answer with org.freedesktop.DBus.Error.Failed)
                     or "never" (keep the call open and never answer)
  --delay-ms N       answer only after N milliseconds (default: 0)
  --comm NAME        rename this process (the kernel's short name, /proc/<pid>/comm) before
                     owning the name, so that whoever looks up the owner's process sees NAME;
                     an empty NAME leaves the short name empty
"""

import argparse
import ctypes
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE = "org.freedesktop.FileManager1"
PR_SET_NAME = 15

XML = f"""
<node>
  <interface name="{INTERFACE}">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""


def rename_process(name):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_NAME, ctypes.c_char_p(name.encode()), 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_NAME)")


def main():
    parser = argparse.ArgumentParser(description="Fake org.freedesktop.FileManager1")
    parser.add_argument("--log", required=True)
    parser.add_argument("--answer", choices=["ok", "error", "never"], default="ok")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--comm")
    args = parser.parse_args()

    if args.comm is not None:
        rename_process(args.comm)

    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    conn.set_exit_on_close(False)
    conn.connect("closed", lambda *_: loop.quit())
    held = []  # calls that are never answered stay referenced here

    def answer(invocation):
        if args.answer == "error":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "refused by test")
        else:
            invocation.return_value(None)
        return False

    def on_call(_conn, _sender, _path, _interface, method, params, invocation):
        uris, startup_id = params.unpack()
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": method, "startup_id": startup_id, "uris": uris},
                                 sort_keys=True) + "\n")
            log.flush()
        if args.answer == "never":
            held.append(invocation)
        elif args.delay_ms > 0:
            GLib.timeout_add(args.delay_ms, answer, invocation)
        else:
            answer(invocation)

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_acquired(_conn, _name):
        print(f"READY {os.getpid()}", flush=True)

    Gio.bus_own_name_on_connection(conn, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, None)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
