#!/usr/bin/python3
# Prints the text of the editable, showing text view of one process, read over the
# accessibility bus, as JSON ({"text": ...}; {} when there is none): how the matrix reads back
# an editor that reports nothing of its own (mousepad).
#
#   atspi_text.py PID
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

EDITABLE_ROLES = {Atspi.Role.TEXT, Atspi.Role.DOCUMENT_TEXT, Atspi.Role.ENTRY, Atspi.Role.PARAGRAPH}


def editable(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.EDITABLE) and states.contains(Atspi.StateType.SHOWING)


def find(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_role() in EDITABLE_ROLES and editable(node) and node.get_role() != Atspi.Role.ENTRY:
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), depth + 1)
            if found is not None:
                return found
    except gi.repository.GLib.Error:
        return None
    return None


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        view = find(app)
        if view is not None:
            print(json.dumps({"text": Atspi.Text.get_text(view, 0, -1)}))
            return 0
    print("{}")
    return 1


sys.exit(main())
