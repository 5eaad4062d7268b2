#pragma once
// Window-manager hints the Qt window flags don't cover, for the app's floating panels: being
// on every workspace (EWMH _NET_WM_STATE_STICKY and _NET_WM_DESKTOP = all) and above other
// windows every time they are shown (_NET_WM_STATE_ABOVE). Also the reads that show what
// the window manager made of a window's workspaces (X11FrontApp reads the active window and
// the client list). On anything but X11 these do nothing and read nothing.

#include <QString>
#include <QStringList>

class QWidget;

namespace WindowHints {
/// Puts the top-level `window` on every workspace and above other windows: hints on an
/// unmapped window, requests to the window manager for a mapped one. (Qt states "above" only
/// on a window's first show; a panel is shown many times.) Never waits for the X server, which
/// another client may hold: the atoms the hints need are asked for once, off the main thread,
/// and the windows shown before they come get their hints then. False when not on X11.
bool keepAboveOnAllWorkspaces(QWidget* window);
/// The reads below wait for the server's answers: for tests and diagnostics, not for a panel's show.
/// The atom names in the window's _NET_WM_STATE ("_NET_WM_STATE_STICKY", ...).
QStringList netWmState(quint64 windowId);
/// Whether the window manager shows the window on every workspace: sticky in its state, or
/// its _NET_WM_DESKTOP is "all" (how openbox says it).
bool isOnAllWorkspaces(quint64 windowId);
}
