#!/usr/bin/python3
# Plays the user who approves GNOME's "remote interaction" dialog, which the RemoteDesktop portal
# shows when an app asks to send keys. The dialog is a window of xdg-desktop-portal-gnome; its
# keys come from mutter's own remote-desktop interface (the test's hand, not a product route),
# once the dialog is on the accessibility bus. Exits 0 once the dialog has gone after the keys,
# 1 when it never came (within the deadline given in seconds, default 120).
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib

deadline = time.monotonic() + (float(sys.argv[1]) if len(sys.argv) > 1 else 120.0)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply="()"):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
               reply="(o)").unpack()[0]
call(session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")


def key(keysym):
    for down in (True, False):
        call(session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
             GLib.Variant("(ub)", (keysym, down)))
    time.sleep(0.15)  # each key is handled before the next moves the focus on


def dialog_showing():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or "portal" not in (app.get_name() or ""):
                continue
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_state_set().contains(Atspi.StateType.VISIBLE):
                    return True
        except GLib.Error:
            continue
    return False


# A new remote-desktop keyboard loses its first key: spend it on a Shift.
key(0xffe1)
sent = False
while time.monotonic() < deadline:
    if dialog_showing():
        if not sent or time.monotonic() - sent > 5:
            for k in (0xff09, 0x20, 0xff09, 0xff09, 0xff0d):  # Tab, space, Tab, Tab, Return
                key(k)
            sent = time.monotonic()
    elif sent:
        print("approved", flush=True)
        sys.exit(0)
    time.sleep(0.2)
print("the remote interaction dialog did not come", flush=True)
sys.exit(1)
