#!/usr/bin/python3
# Presses a control of one process over the accessibility bus, as a screen reader or a switch
# user does: the object under a point of the screen is asked for, then it and its ancestors for
# the one of that name with an action, whose first action ("Press" on a button) is done. The
# process answers on its own main thread, so the caller keeps its event loop running meanwhile.
# A control out of sight under that point (scrolled out of its view) is found by its name
# instead, the one nearest the point. Prints JSON: {"pressed": ACTION NAME} or {"error": WHY}.
#
#   atspi_press.py PID NAME X Y      (X, Y: a point of the control on the screen)
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import os
sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)), os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")]
from atspi_app import application  # noqa: E402

SCREEN = Atspi.CoordType.SCREEN


def contains(node, x, y):
    try:
        box = node.get_extents(SCREEN)
    except GLib.Error:
        return False
    return box.x <= x < box.x + box.width and box.y <= y < box.y + box.height


def named_with_action(node, name):
    """`node` or the nearest ancestor of that name that offers an action."""
    depth = 0
    while node is not None and depth < 40:
        try:
            if node.get_name() == name and node.get_action_iface() is not None and node.get_n_actions() > 0:
                return node
            if node.get_role() == Atspi.Role.FRAME:
                return None
            node = node.get_parent()
        except GLib.Error:
            return None
        depth += 1
    return None


def search(node, name, x, y, depth=0):
    """The showing objects of that name with an action under `node`, each with its distance
    from (x, y): a control scrolled out of its view is found as a screen reader finds it."""
    found = []
    if node is None or depth > 60:
        return found
    try:
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            return found
        if node.get_name() == name and node.get_action_iface() is not None and node.get_n_actions() > 0:
            box = node.get_extents(SCREEN)
            found.append((abs(box.x + box.width // 2 - x) + abs(box.y + box.height // 2 - y), node))
        for i in range(node.get_child_count()):
            found += search(node.get_child_at_index(i), name, x, y, depth + 1)
    except GLib.Error:
        pass
    return found


def press(target):
    action = target.get_action_name(0)
    if not target.do_action(0):
        print(json.dumps({"error": "the action \"%s\" was refused" % action}))
        return 1
    print(json.dumps({"pressed": action}))
    return 0


def main():
    pid, name, x, y = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    app = application(pid)
    if app is None:
        print(json.dumps({"error": "the process is not on the accessibility bus"}))
        return 1
    seen = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or not window.get_state_set().contains(Atspi.StateType.SHOWING) or not contains(window, x, y):
            continue
        try:
            under = window.get_accessible_at_point(x, y, SCREEN)
        except GLib.Error as error:
            seen.append(str(error))
            continue
        target = named_with_action(under, name)
        if target is None:
            if under is not None:
                seen.append("%s \"%s\"" % (under.get_role_name(), under.get_name()))
            continue
        return press(target)
    # Not under its point (scrolled out of its view, or beyond the screen's edge): by its name.
    candidates = []
    for i in range(app.get_child_count()):
        candidates += search(app.get_child_at_index(i), name, x, y)
    if candidates:
        return press(min(candidates, key=lambda c: c[0])[1])
    print(json.dumps({"error": "nothing named \"%s\" with an action at %d,%d (found: %s)" % (name, x, y, ", ".join(seen) or "no window")}))
    return 1


sys.exit(main())
