#!/usr/bin/python3
"""Small X11 helpers for the end-to-end tests.

  xwin.py close WID        ask the window to close as a window manager does (WM_DELETE_WINDOW)
  xwin.py geometry WID     print "width height x y" of the window, position relative to the root
  xwin.py title WID        print the window's title
  xwin.py state WID        print the window's _NET_WM_STATE atoms, one line, space-separated
  xwin.py maximize WID     ask the window manager to maximize the window, as its title bar would
  xwin.py unmaximize WID   ask the window manager to restore the window, as its title bar would
  xwin.py wm               print the running window manager's name; status 1 when there is none

Every command that sends something waits for the server's answer before exiting: the X server
drops the requests it has not yet read from a client whose connection is already gone, so a
message sent just before exiting is lost now and then when the machine is busy. The exit status
is 2 when the window does not exist (any more), 1 on any other failure.
"""
import sys

from Xlib import X, Xatom, display, error, protocol

NO_SUCH_WINDOW = 2  # exit status when the window does not exist (any more)
GONE = (error.BadWindow, error.BadDrawable)


def atom_names(d, atoms):
    return [d.get_atom_name(a) for a in atoms]


def net_wm_state(d, win):
    prop = win.get_full_property(d.intern_atom("_NET_WM_STATE"), Xatom.ATOM)
    return atom_names(d, prop.value) if prop else []


def close(d, win):
    event = protocol.event.ClientMessage(
        window=win,
        client_type=d.intern_atom("WM_PROTOCOLS"),
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    win.send_event(event, event_mask=X.NoEventMask)


def set_maximized(d, win, maximized):
    action = 1 if maximized else 0  # _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    event = protocol.event.ClientMessage(
        window=win,
        client_type=d.intern_atom("_NET_WM_STATE"),
        data=(32, [action, d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
    d.screen().root.send_event(
        event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)


def wm_name(d):
    root = d.screen().root
    check = root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
    if not check:
        return None
    wm = d.create_resource_object("window", check.value[0])
    name = wm.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
    return name.value.decode() if name else ""


def main():
    cmd = sys.argv[1]
    d = display.Display()
    errors = []
    d.set_error_handler(lambda err, request: errors.append(err))
    if cmd == "wm":
        name = wm_name(d)
        if name is None:
            sys.exit(1)
        print(name)
        return
    win = d.create_resource_object("window", int(sys.argv[2], 0))
    if cmd == "close":
        close(d, win)
    elif cmd == "maximize":
        set_maximized(d, win, True)
    elif cmd == "unmaximize":
        set_maximized(d, win, False)
    elif cmd == "geometry":
        g = win.get_geometry()
        pos = win.translate_coords(d.screen().root, 0, 0)
        print(g.width, g.height, -pos.x, -pos.y)
    elif cmd == "title":
        name = win.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        print(name.value.decode() if name else win.get_wm_name())
    elif cmd == "state":
        print(" ".join(net_wm_state(d, win)))
    else:
        sys.exit(f"unknown command {cmd}")
    d.sync()
    if errors:
        if isinstance(errors[0], GONE):
            raise errors[0]
        sys.exit(f"the X server refused the request: {errors[0]}")


if __name__ == "__main__":
    try:
        main()
    except GONE:
        print("no such window", file=sys.stderr)
        sys.exit(NO_SUCH_WINDOW)
