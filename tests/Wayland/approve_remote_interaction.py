#!/usr/bin/python3
# Plays the user who approves GNOME's "remote interaction" dialog, which the RemoteDesktop portal
# shows when an app asks to send keys. The dialog is a window of xdg-desktop-portal-gnome; its
# keys come from mutter's own remote-desktop interface (the test's hand, not a product route).
# Each key is chosen from what the dialog shows over accessibility at that moment (which window
# is active, whether "Allow remote interaction" is ticked, which control has the focus), so a key
# that went elsewhere on a loaded machine is simply followed by the right next one. Exits 0 once
# the dialog has gone after Share was pressed, 1 when it never came or was not approved within
# the deadline given in seconds (default 120). With "refuse" after the deadline it plays the user
# who says no: Escape once the dialog is in front, and exit 0 once it has gone.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib

deadline = time.monotonic() + (float(sys.argv[1]) if len(sys.argv) > 1 else 120.0)
refuse = len(sys.argv) > 2 and sys.argv[2] == "refuse"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply="()"):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
               reply="(o)").unpack()[0]
call(session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")

TAB, SPACE, RETURN, SHIFT, ESCAPE = 0xff09, 0x20, 0xff0d, 0xffe1, 0xff1b


def key(keysym):
    for down in (True, False):
        call(session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
             GLib.Variant("(ub)", (keysym, down)))


def has(acc, state):
    return acc.get_state_set().contains(state)


def find(acc, role, name=None, depth=0):
    if acc is None or depth > 14:
        return None
    if acc.get_role_name() == role and (name is None or name in (acc.get_name() or "")):
        return acc
    for i in range(acc.get_child_count()):
        found = find(acc.get_child_at_index(i), role, name, depth + 1)
        if found is not None:
            return found
    return None


def dialog():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or "portal" not in (app.get_name() or ""):
                continue
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and has(window, Atspi.StateType.VISIBLE):
                    return window
        except GLib.Error:
            continue
    return None


# A new remote-desktop keyboard loses its first key: spend it on a Shift.
key(SHIFT)
shared = False
while time.monotonic() < deadline:
    try:
        window = dialog()
        if window is None:
            if shared:
                print("refused" if refuse else "approved", flush=True)
                sys.exit(0)
        elif refuse and has(window, Atspi.StateType.ACTIVE):
            key(ESCAPE)
            shared = True
        elif has(window, Atspi.StateType.ACTIVE):
            allow = find(window, "check box", "Allow remote interaction")
            share = find(window, "push button", "Share")
            if allow is not None and not has(allow, Atspi.StateType.CHECKED):
                key(SPACE if has(allow, Atspi.StateType.FOCUSED) else TAB)
            elif share is not None and has(share, Atspi.StateType.FOCUSED):
                key(RETURN)
                shared = True
            else:
                key(TAB)
    except GLib.Error:
        pass  # the dialog went or changed while it was read: look again
    time.sleep(0.15)
print("the remote interaction dialog did not come" if not shared else "the dialog stayed after Share", flush=True)
sys.exit(1)
