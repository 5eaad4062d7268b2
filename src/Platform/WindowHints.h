#pragma once
// Window-manager hints the Qt window flags don't cover, for the app's floating panels: being
// on every workspace (EWMH _NET_WM_STATE_STICKY and _NET_WM_DESKTOP = all). Also the two reads
// that show what the window manager made of a window. On anything but X11 these do nothing
// and read nothing.

#include <QString>
#include <QStringList>

class QWidget;

namespace WindowHints {
/// Puts the top-level `window` on every workspace: hints on an unmapped window, a request to
/// the window manager for a mapped one. False when not on X11.
bool makeSticky(QWidget* window);
/// The atom names in the window's _NET_WM_STATE ("_NET_WM_STATE_STICKY", ...).
QStringList netWmState(quint64 windowId);
/// The window manager's _NET_ACTIVE_WINDOW (0 when none or not on X11).
quint64 activeWindow();
}
