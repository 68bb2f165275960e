#!/usr/bin/python3
"""What a screen reader does with the window, over AT-SPI on the test's private bus.

  atspi_flow.py CACHES

Finds the program by name, reads its tree, checks the extents of known elements against where
the window draws them, opens the Gradle caches by their row's action, ticks a card through its
action and reads its checked state, deletes it through the footer's button and the dialog's, and
hears the announcement of the space freed. Prints one "ok - ..." or "not ok - ..." line per check
and exits with the number of failures.
"""
import json
import os
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CACHES = sys.argv[1]
failures = 0


def check(what, ok, got=None):
    global failures
    if ok:
        print(f"ok - {what}")
    else:
        failures += 1
        print(f"not ok - {what}" + (f" (got {got!r})" if got is not None else ""))
    return ok


def wait_for(limit, fn):
    """Polls fn until it returns something true, for at most `limit` seconds; its last value."""
    deadline = time.monotonic() + limit
    while True:
        value = fn()
        if value or time.monotonic() > deadline:
            return value
        # Events are taken in between, every one that is pending: one iteration dispatches
        # one message, and a window that repaints sends a children-changed for each paint, so
        # taking one at a time falls behind and an announcement waits behind them.
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "dustwren":
            return app
    return None


def find_panel(app):
    """The drawing area's accessible object: the panel inside the frame."""
    def walk(obj, depth):
        if obj is None or depth > 4:
            return None
        if obj.get_role() == Atspi.Role.PANEL and obj.get_name() == "Dustwren":
            return obj
        for k in range(obj.get_child_count()):
            found = walk(obj.get_child_at_index(k), depth + 1)
            if found:
                return found
        return None
    return walk(app, 0)


def children(panel):
    """The panel's children as they are now, with their names and roles; a child that goes
    away while it is read (the next paint replaced it) is left out."""
    out = []
    try:
        count = panel.get_child_count()
    except GLib.Error:
        return out
    for k in range(count):
        try:
            child = panel.get_child_at_index(k)
            if child is not None:
                out.append((child, child.get_name() or "", child.get_role()))
        except GLib.Error:
            continue
    return out


def named(panel, prefix, role=None, exact=False):
    for child, name, r in children(panel):
        if (name == prefix if exact else name.startswith(prefix)) and (role is None or r == role):
            return child
    return None


def extents(obj):
    e = obj.get_extents(Atspi.CoordType.WINDOW)
    return (e.x, e.y, e.width, e.height)


def has(obj, state):
    return obj.get_state_set().contains(state)


announcements = []


def on_announcement(event):
    announcements.append(event.any_data)


listener = Atspi.EventListener.new(on_announcement)
listener.register("object:announcement")

app = wait_for(20, application)
if not check("the program is on the accessibility bus", app is not None):
    sys.exit(failures)
panel = wait_for(10, lambda: find_panel(app))
if not check("its window holds the painted panel", panel is not None):
    sys.exit(failures)

row = wait_for(20, lambda: named(panel, "Gradle caches, ", Atspi.Role.LIST_ITEM))
check("the Gradle row is a list item named by title and size", row is not None)
# "scanning" leaves the Overview row's name once the scan has ended.
overview = wait_for(20, lambda: (lambda o: o if o and "scanning" not in o.get_name() else None)(
    named(panel, "Overview, ", Atspi.Role.LIST_ITEM)))
check("the Overview row is named by its total", overview is not None)
if overview:
    # Where the window draws the row and registers its target at 1100 x 720.
    check("the Overview row's extents are its target's", extents(overview) == (8, 54, 248, 46),
          extents(overview))
rescan = named(panel, "Rescan", Atspi.Role.PUSH_BUTTON)
check("Rescan is a push button", rescan is not None)
if rescan:
    x, y, w, h = extents(rescan)
    check("Rescan lies in the toolbar, before Settings", y == 8 and h == 30 and x > 700, (x, y, w, h))

# The row's action opens the category page: the cards appear, the row is selected.
if row:
    # The one call for an action's name, deprecated in favour of nothing that the bridge serves.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        check("the row's first action is a click", row.get_action_name(0) == "click")
    row.do_action(0)
first = wait_for(10, lambda: named(panel, "modules-2, ", Atspi.Role.CHECK_BOX))
check("the page of the Gradle caches shows its cards", first is not None)
row = named(panel, "Gradle caches, ", Atspi.Role.LIST_ITEM)
check("the row is selected", row is not None and has(row, Atspi.StateType.SELECTED))
if first:
    check("the largest item's card is the first, where the page draws it",
          extents(first) == (290, 138, 782, 96), extents(first))
    check("it is not checked yet", not has(first, Atspi.StateType.CHECKED))
    first.do_action(0)
    check("its action ticks it", wait_for(10, lambda: has(first, Atspi.StateType.CHECKED)))
amount = wait_for(10, lambda: (lambda a: a if a and a.get_name() != "To be freed: 0 B" else None)(
    named(panel, "To be freed: ", Atspi.Role.LABEL)))
check("the footer's amount reads the ticked size", amount is not None)
size = amount.get_name()[len("To be freed: "):] if amount else "?"
check("the size is the item's, folder and all", size.endswith(" KB") and size.startswith("30"), size)

# Deleting: the footer's button opens the dialog, an alert with its title and message.
clean = wait_for(10, lambda: (lambda b: b if b and has(b, Atspi.StateType.ENABLED) else None)(
    named(panel, "Delete permanently", Atspi.Role.PUSH_BUTTON, exact=True)))
if check("the footer's button can be pressed", clean is not None):
    clean.do_action(0)
alert = wait_for(10, lambda: named(panel, "Delete permanently?", Atspi.Role.ALERT))
check("the confirmation is an alert", alert is not None)
if alert:
    check("its description is the message",
          (alert.get_description() or "").startswith(f"1 item · {size}\nThis cannot be undone."),
          alert.get_description())
    # Only the dialog's elements are there while it is open.
    check("nothing behind the dialog is offered",
          named(panel, "Gradle caches, ") is None and named(panel, "Rescan") is None)
confirm = named(panel, "Delete permanently", Atspi.Role.PUSH_BUTTON, exact=True)
if check("the dialog's destructive button is there", confirm is not None):
    confirm.do_action(0)
check("the item is gone from disk",
      wait_for(20, lambda: not os.path.exists(os.path.join(CACHES, "modules-2"))))
# The first scan's own announcement may reach this listener at any time, or before it listened
# at all; what the deletion said is told apart by its words.
# On a disk other programs write to meanwhile, the outcome adds what the file system reports.
freed = wait_for(10, lambda: [a for a in announcements if a.startswith(f"{size} freed")])
check("the space freed is announced once",
      freed is not None and len(freed) == 1 and
      (freed[0] == f"{size} freed" or freed[0].startswith(f"{size} freed; ")), announcements)

# A scan started through Rescan's action ends with one announcement of what it found.
announcements.clear()
rescan = named(panel, "Rescan", Atspi.Role.PUSH_BUTTON, exact=True)
if check("Rescan is there again", rescan is not None):
    rescan.do_action(0)
# What is left is the second item alone, about 200 KB: the first scan found more than twice that.
heard = wait_for(30, lambda: [a for a in announcements if a.startswith("Scan finished: 20")])
check("the end of the scan is announced once, with what it found",
      len(heard) == 1 and heard[0].endswith(" KB to reclaim"), announcements)

# The keep pin of the card left: a toggle button that says its state, toggled by its action, and
# the card then says who keeps it; the settings file follows at once.
pin = wait_for(10, lambda: named(panel, "Keep: jars-9, not kept", Atspi.Role.TOGGLE_BUTTON,
                                 exact=True))
if check("the card's keep pin is a toggle button that says it is not kept", pin is not None):
    check("the pin lies at the end of the card's first line", extents(pin) == (1035, 143, 26, 26),
          extents(pin))
    check("it is not pressed", not has(pin, Atspi.StateType.CHECKED))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        check("its first action toggles", pin.get_action_name(0) == "toggle")
    pin.do_action(0)
kept = wait_for(10, lambda: named(panel, "Keep: jars-9, kept", Atspi.Role.TOGGLE_BUTTON, exact=True))
check("its action keeps the item, and the pin says kept", kept is not None and
      has(kept, Atspi.StateType.CHECKED))
card = wait_for(10, lambda: named(panel, "jars-9, ", Atspi.Role.CHECK_BOX))
check("the card's name tells who keeps it", card is not None and
      card.get_name().endswith(", kept by you"), card.get_name() if card else None)
settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "Dustwren", "settings.json")
jars = os.path.join(CACHES, "jars-9")


def kept_paths():
    try:
        with open(settings, encoding="utf-8") as f:
            return json.load(f).get("kept")
    except (OSError, ValueError):
        return None


check("the settings file lists the kept path", wait_for(10, lambda: kept_paths() == [jars]),
      kept_paths())
if card:
    card.do_action(0)
    time.sleep(0.3)
    check("the kept card's own action ticks nothing", not has(card, Atspi.StateType.CHECKED))
if kept:
    kept.do_action(0)
check("the action again stops keeping it", wait_for(10, lambda: named(
    panel, "Keep: jars-9, not kept", Atspi.Role.TOGGLE_BUTTON, exact=True)) is not None)
check("and the settings file no longer lists it", wait_for(10, lambda: kept_paths() == []),
      kept_paths())

listener.deregister("object:announcement")
sys.exit(failures)
