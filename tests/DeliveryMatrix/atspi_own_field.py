#!/usr/bin/python3
# One editable, showing, one-line text field of one process, over the accessibility bus: how the
# matrix puts the focus into a field of Quorvel's own windows and reads it back.
#
#   atspi_own_field.py PID focus NAME [BUTTON]   presses the button named BUTTON first (a tab of
#                                                the window), then gives the field named NAME the
#                                                focus; prints {"name": ..., "text": ...}
#   atspi_own_field.py PID text NAME             prints the field's {"name": ..., "text": ...}
# Prints {} (exit 1) when there is none.
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import os
sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)), os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")]
from atspi_app import application  # noqa: E402

TEXT_ROLES = {Atspi.Role.ENTRY, Atspi.Role.TEXT}


def showing(node, roles, name):
    states = node.get_state_set()
    return node.get_role() in roles and node.get_name() == name and states.contains(Atspi.StateType.SHOWING)


def find(node, roles, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if showing(node, roles, name):
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), roles, name, depth + 1)
            if found is not None:
                return found
    except GLib.Error:
        return None
    return None


def report(field):
    print(json.dumps({"name": field.get_name(), "text": Atspi.Text.get_text(field, 0, -1)}))
    return 0


def main():
    pid, what, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = application(pid)
    if app is None:
        print("{}")
        return 1
    if what == "focus" and len(sys.argv) > 4:
        button = find(app, {Atspi.Role.PUSH_BUTTON}, sys.argv[4])
        if button is not None:
            Atspi.Action.do_action(button, 0)
    # The tab's page comes up on the toolkit's own time.
    field = None
    for _ in range(100):
        field = find(app, TEXT_ROLES, name)
        if field is not None:
            break
        time.sleep(0.05)
    if field is None or not field.get_state_set().contains(Atspi.StateType.EDITABLE):
        print("{}")
        return 1
    if what == "text":
        return report(field)
    Atspi.Component.grab_focus(field)
    # The toolkit takes the focus on its own thread: wait for the field to say so.
    for _ in range(100):
        if field.get_state_set().contains(Atspi.StateType.FOCUSED):
            return report(field)
        time.sleep(0.05)
    print("{}")
    return 1


sys.exit(main())
