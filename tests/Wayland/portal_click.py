#!/usr/bin/python3
# Plays the user's hand on the mouse: clicks the left button at X Y (desktop coordinates) through
# the desktop's RemoteDesktop portal, with a pointer session of its own. The pointer is first
# pushed into the top left corner, then moved by X, Y from there. Prints "clicked" when done.
#
#   portal_click.py X Y
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
loop = GLib.MainLoop()
sender = bus.get_unique_name()[1:].replace(".", "_")
tokens = [0]
PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.RemoteDesktop")


def call(method, signature, args, timeout_ms=30000):
    return bus.call_sync(*PORTAL, method, GLib.Variant(signature, args), None, 0, timeout_ms, None)


def request(method, signature, args):
    """A portal call that answers with a Response signal on its request object."""
    tokens[0] += 1
    token = "quorvel_click_%d" % tokens[0]
    path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    answer = {}

    def on_response(_conn, _sender, _path, _iface, _signal, params):
        answer["response"] = params.unpack()
        loop.quit()

    subscription = bus.signal_subscribe(None, "org.freedesktop.portal.Request", "Response", path, None, 0, on_response)
    args[-1]["handle_token"] = GLib.Variant("s", token)
    call(method, signature, tuple(args))
    timeout = GLib.timeout_add(30000, loop.quit)
    loop.run()
    GLib.source_remove(timeout)
    bus.signal_unsubscribe(subscription)
    response = answer.get("response")
    if not response or response[0] != 0:
        sys.exit("the portal refused %s: %s" % (method, response))
    return response[1]


session = request("CreateSession", "(a{sv})", [{"session_handle_token": GLib.Variant("s", "quorvel_click")}])["session_handle"]
request("SelectDevices", "(oa{sv})", [session, {"types": GLib.Variant("u", 2)}])  # the pointer
request("Start", "(osa{sv})", [session, "", {}])
call("NotifyPointerMotion", "(oa{sv}dd)", (session, {}, -10000.0, -10000.0))
call("NotifyPointerMotion", "(oa{sv}dd)", (session, {}, float(sys.argv[1]), float(sys.argv[2])))
BTN_LEFT = 0x110
call("NotifyPointerButton", "(oa{sv}iu)", (session, {}, BTN_LEFT, 1))
call("NotifyPointerButton", "(oa{sv}iu)", (session, {}, BTN_LEFT, 0))
print("clicked", flush=True)
