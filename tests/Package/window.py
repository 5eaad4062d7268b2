#!/usr/bin/python3
# Uses the app's windows as a user does, through the accessibility bus: presses a control by the
# name it shows, or waits until a text shows.
#
#   window.py PID press NAME [AFTER]   press the shown control called NAME (a button, a tab, a
#                                      sidebar entry; with AFTER, the first one after the shown
#                                      text AFTER, for buttons of one name on several cards)
#   window.py PID menu NAME            choose the menu bar's item called NAME
#   window.py PID wait TEXT            wait until a shown text or control's name contains TEXT
# Waits up to QUORVEL_WINDOW_WAIT seconds (60) for it, then ends with 1 and says what was missing
# and what does show on standard error.
import os
import warnings
import sys
import time

import gi

warnings.filterwarnings("ignore", category=DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import os
sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)), os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")]
from atspi_app import application  # noqa: E402


def walk(node, shown_only=True, depth=0):
    """`node` and every node under it (only the visible ones where `shown_only`), depth first."""
    if node is None or depth > 60:
        return
    try:
        if shown_only and depth > 0 and not node.get_state_set().contains(Atspi.StateType.VISIBLE):
            return
        yield node
        for i in range(node.get_child_count()):
            yield from walk(node.get_child_at_index(i), shown_only, depth + 1)
    except GLib.Error:
        return


def name_of(node):
    try:
        return node.get_name() or ""
    except GLib.Error:
        return ""


def find(pid, matches, after=None, shown_only=True):
    """The first node whose name `matches` (after the first one called `after`, where given)."""
    for node in walk(application(pid), shown_only):
        if after is not None:
            if name_of(node) == after:
                after = None
        elif matches(node):
            return node
    return None


def press(node):
    action = node.get_action_iface()
    if action is None:
        return False
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("Press", "press", "click"):
            return action.do_action(i)
    return False


def shown_names(pid):
    return sorted({name_of(node).replace("\n", " ") for node in walk(application(pid))} - {""})


def main():
    pid, command, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    after = sys.argv[4] if len(sys.argv) > 4 else None
    deadline = time.monotonic() + float(os.environ.get("QUORVEL_WINDOW_WAIT", "60"))
    if command == "wait":
        matches = lambda node: name in name_of(node)  # noqa: E731
    elif command == "menu":
        # A menu's items are there while it is closed, with names that end in their shortcut.
        matches = lambda node: node.get_role() == Atspi.Role.MENU_ITEM and name_of(node).split("\t")[0] == name  # noqa: E731
    else:
        matches = lambda node: name_of(node) == name  # noqa: E731
    while True:
        node = find(pid, matches, after, shown_only=command != "menu")
        if node is not None and (command == "wait" or press(node)):
            return 0
        if time.monotonic() > deadline:
            what = f'"{name}"' + (f' after "{after}"' if after else "")
            state = "could not be pressed" if node is not None else "shows"
            print(f"no {what} {state}; the windows show: {', '.join(shown_names(pid))}", file=sys.stderr)
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
