#!/usr/bin/python3
# A GTK window with a one-line entry and a text view, for the delivery matrix: `gtk_field.py 3|4 OUT`.
# Every change of either field rewrites OUT whole (JSON: {"entry": ..., "view": ...}), with whether
# the window is the active one and how often it stopped being so ("active", "focusLosses": on
# Wayland no other client can see the focus), and (GTK 3) every key other than a modifier that
# reached the window, with the modifiers held ("keys": ["ctrl+c", ...]), and when each such key went down and up
# at the window ("keyTimes": [[NAME, DOWN, MONOTONIC_MS, EVENT_MS], ...]: a key repeated by the window
# itself is a down after a down). Commands on standard input, one JSON line each:
# {"focus": "entry"|"view"}, {"set": "entry"|"view", "text": ...}, {"select": [START, END]} (in the
# entry, or with "in": "view" in the text view), {"editable": false} (the entry takes no keys and
# no paste: an app that does not take the text), {"viewPrimary": false} (GTK 3: the text view
# serves no primary selection: it neither claims it for its selection nor loses its selection
# when another app takes it; the entry always claims it), {"quit": true}. Every command rewrites
# OUT, with the entry's and the view's selection ("entrySelection", "viewSelection": [START, END],
# START == END when nothing is selected). Prints {"ready": true, "pid": N} once the window is shown.
import json, os, sys, time

import gi
version = sys.argv[1]
gi.require_version("Gtk", version + ".0")
from gi.repository import GLib, Gtk

out = sys.argv[2]
gtk4 = version == "4"

focus = {"active": False, "losses": 0}
keys = []
key_times = []

def write_state(*_):
    state = {"entry": entry.get_text(), "view": buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True),
             "active": focus["active"], "focusLosses": focus["losses"], "keys": keys,
             "keyTimes": key_times, "entrySelection": entry_selection(), "viewSelection": view_selection()}
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
    os.replace(tmp, out)

def entry_selection():
    bounds = entry.get_selection_bounds()
    return list(bounds) if bounds else [entry.get_position(), entry.get_position()]

def view_selection():
    bounds = buffer.get_selection_bounds()
    if bounds:
        return [bounds[0].get_offset(), bounds[1].get_offset()]
    caret = buffer.get_iter_at_mark(buffer.get_insert()).get_offset()
    return [caret, caret]

entry = Gtk.Entry()
view = Gtk.TextView()
buffer = view.get_buffer()
entry.connect("changed", write_state)
buffer.connect("changed", write_state)

box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
if gtk4:
    box.append(entry)
    view.set_vexpand(True)
    box.append(view)
    window = Gtk.Window(title="GTK %s field" % version)
    window.set_child(box)
    window.set_default_size(480, 240)
    loop = GLib.MainLoop()
    window.connect("close-request", lambda *_: loop.quit() or False)
else:
    box.pack_start(entry, False, False, 0)
    box.pack_start(view, True, True, 0)
    window = Gtk.Window(title="GTK %s field" % version)
    window.add(box)
    window.set_default_size(480, 240)
    loop = GLib.MainLoop()
    window.connect("destroy", lambda *_: loop.quit())

def on_active(*_):
    active = window.is_active() if not gtk4 else window.props.is_active
    if focus["active"] and not active:
        focus["losses"] += 1
    focus["active"] = active
    write_state()
    return False

window.connect("notify::is-active", on_active)

if not gtk4:
    from gi.repository import Gdk

    def is_modifier(event):
        name = Gdk.keyval_name(event.keyval) or "?"
        return event.is_modifier or name.split("_")[0] in ("Control", "Shift", "Alt", "Super", "Meta", "Hyper", "ISO")

    def on_key(_, event):
        if is_modifier(event):
            return False
        key_times.append([Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)) or "?", True,
                          round(time.monotonic() * 1000, 1), event.time])
        held = [name for name, mask in (("ctrl", Gdk.ModifierType.CONTROL_MASK), ("alt", Gdk.ModifierType.MOD1_MASK),
                                        ("shift", Gdk.ModifierType.SHIFT_MASK), ("super", Gdk.ModifierType.SUPER_MASK | Gdk.ModifierType.MOD4_MASK))
                if event.state & mask]
        keys.append("+".join(held + [(Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)) or "?")]))
        write_state()
        return False

    def on_key_up(_, event):
        if is_modifier(event):
            return False
        key_times.append([Gdk.keyval_name(Gdk.keyval_to_lower(event.keyval)) or "?", False,
                          round(time.monotonic() * 1000, 1), event.time])
        write_state()
        return False

    window.connect("key-press-event", on_key)
    window.connect("key-release-event", on_key_up)

def on_command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    command = json.loads(line)
    if command.get("quit"):
        loop.quit()
        return False
    if "set" in command:
        if command["set"] == "view":
            buffer.set_text(command["text"])
            buffer.place_cursor(buffer.get_end_iter())
        else:
            entry.set_text(command["text"])
            entry.set_position(-1)
    if "focus" in command:
        (view if command["focus"] == "view" else entry).grab_focus()
        # Focusing an entry selects all it holds: the caret goes back to the end of a text just set.
        if "set" in command and command["set"] != "view":
            entry.set_position(-1)
    if "editable" in command:
        entry.set_editable(command["editable"])
    if "viewPrimary" in command and not gtk4:
        primary = view.get_clipboard(Gdk.SELECTION_PRIMARY)
        if command["viewPrimary"]:
            buffer.add_selection_clipboard(primary)
        else:
            buffer.remove_selection_clipboard(primary)
    if "select" in command:
        start, end = command["select"]
        if command.get("in") == "view":
            buffer.select_range(buffer.get_iter_at_offset(start), buffer.get_iter_at_offset(end))
        else:
            entry.select_region(start, end)
    write_state()
    print(json.dumps({"ok": True}), flush=True)
    return True

GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_command)
if gtk4:
    window.present()
else:
    window.show_all()
entry.grab_focus()
write_state()
print(json.dumps({"ready": True, "pid": os.getpid()}), flush=True)
loop.run()
