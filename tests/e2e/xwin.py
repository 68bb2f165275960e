#!/usr/bin/python3
"""Small X11 helpers for the end-to-end tests.

  xwin.py close WID      ask the window to close as a window manager does (WM_DELETE_WINDOW)
  xwin.py geometry WID   print "width height x y" of the window, position relative to the root
  xwin.py title WID      print the window's title
"""
import sys

from Xlib import X, display, protocol


def main():
    cmd, wid = sys.argv[1], int(sys.argv[2], 0)
    d = display.Display()
    win = d.create_resource_object("window", wid)
    if cmd == "close":
        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        wm_delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=win, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(event, event_mask=X.NoEventMask)
        d.flush()
    elif cmd == "geometry":
        g = win.get_geometry()
        pos = win.translate_coords(d.screen().root, 0, 0)
        print(g.width, g.height, -pos.x, -pos.y)
    elif cmd == "title":
        name = win.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        print(name.value.decode() if name else win.get_wm_name())
    else:
        sys.exit(f"unknown command {cmd}")


if __name__ == "__main__":
    main()
