#pragma once
// The least of the workspace that reading and writing other apps' text needs: which app owns
// the active window (EWMH _NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS), activating an app's
// window, and telling a terminal emulator apart. The full workspace stand-in lives elsewhere;
// this stays a small X11 reader for the text helpers. Callable from any thread.

#include <QString>
#include <optional>

struct X11App {
    qint64 pid = 0;
    unsigned long windowId = 0;
    QString wmClassName;     ///< WM_CLASS instance part
    QString wmClassClass;    ///< WM_CLASS class part
    QString desktopId;       ///< _GTK_APPLICATION_ID / _KDE_NET_WM_DESKTOP_FILE, else WM_CLASS class
    QString title;           ///< _NET_WM_NAME (or WM_NAME)

    QString displayName() const { return !wmClassClass.isEmpty() ? wmClassClass : title; }
};

namespace X11FrontApp {
/// The app of the active window, or none (no X display, no window manager, no active window).
std::optional<X11App> frontmost();
/// Reads pid, WM_CLASS, desktop id and title of one window.
std::optional<X11App> describeWindow(unsigned long windowId);
/// The first managed window (in _NET_CLIENT_LIST) of the process.
std::optional<X11App> forPid(qint64 pid);
/// The process whose window holds the X input focus (where typed keys go), or 0.
qint64 inputFocusPid();
/// Asks the window manager to activate the process's window. False when it has none.
bool activate(qint64 pid);
/// A terminal emulator, where paste is Ctrl+Shift+V.
bool isTerminal(const X11App& app);
}
