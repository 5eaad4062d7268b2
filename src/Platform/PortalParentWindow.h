#pragma once
// The window a portal's dialog belongs to (the "parent_window" a portal request carries): the
// desktop shows the dialog over that window and gives it the focus. Without one GNOME opened its
// remote interaction approval behind Quorvel's own active window, where the user never saw it,
// and the request ran out as refused. On X11 it is "x11:<window id in hex>"; on Wayland
// "wayland:<handle>", the handle the compositor gives the window exported over xdg-foreign
// (zxdg_exporter_v2), which the portal imports.
//
// The app's focused window is followed on the main thread (the handle comes back with the
// compositor's next events, which are looked at without waiting); `current` answers at once from
// any thread: empty while no window of the app has the focus, as the portal takes it.

#include <QString>

namespace PortalParentWindow {
/// Starts following the app's focused window (main thread; once; nothing to do without a GUI).
void start();
/// The parent_window for a portal request made now (any thread).
QString current();
}
