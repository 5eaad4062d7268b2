#pragma once
// The one reader of the window manager's EWMH state: the active window and the managed
// windows (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST; with no such window manager, the window holding
// the input focus and the shown top-levels), what a window says of its app (_NET_WM_PID,
// WM_CLASS, the desktop id it publishes, its title), and the requests a pager sends (activate,
// close). The workspace, the app commands and the text helpers all read through it. Callable
// from any thread: one connection, guarded by a mutex. X errors (a window that vanished
// between two reads) are answered by "no such value", never by ending the process. In a Wayland
// session the app in front and the keyboard's app come from Platform/WaylandFrontApp instead.

#include <QList>
#include <QString>
#include <optional>

struct X11App {
    qint64 pid = 0;
    unsigned long windowId = 0;
    QString wmClassName;     ///< WM_CLASS instance part
    QString wmClassClass;    ///< WM_CLASS class part
    QString windowAppId;     ///< the desktop id the window publishes (_GTK_APPLICATION_ID / _KDE_NET_WM_DESKTOP_FILE)
    QString desktopId;       ///< `windowAppId`, else WM_CLASS class
    QString title;           ///< _NET_WM_NAME (or WM_NAME)

    QString displayName() const { return !wmClassClass.isEmpty() ? wmClassClass : title; }
};

namespace X11FrontApp {
/// True when an X display answers.
bool hasDisplay();
/// True when an EWMH window manager runs on it (_NET_SUPPORTING_WM_CHECK names a live window).
bool windowManagerRuns();
/// The active window (_NET_ACTIVE_WINDOW), or 0. Where no EWMH window manager runs: the
/// top-level window holding the X input focus.
unsigned long activeWindow();
/// The app of the active window, or none (no X display, no window manager, no active window).
std::optional<X11App> frontmost();
/// Reads pid, WM_CLASS, desktop id and title of one window; none when it does not exist.
std::optional<X11App> describeWindow(unsigned long windowId);
/// The managed windows, in _NET_CLIENT_LIST order (no window manager: the shown top-levels).
QList<unsigned long> clientWindows();
/// The first managed window (in _NET_CLIENT_LIST) of the process.
std::optional<X11App> forPid(qint64 pid);
/// The process whose window holds the X input focus (where typed keys go), or 0.
qint64 inputFocusPid();
/// Asks the window manager to activate the process's window. False when it has none.
bool activate(qint64 pid);
/// Asks the window manager to activate the window (as a pager does); with none running, raises
/// it and gives it the input focus. False when it is gone.
bool activateWindow(unsigned long windowId);
/// Asks the window manager to close the window (_NET_CLOSE_WINDOW). False when it is gone.
bool closeWindow(unsigned long windowId);
/// A terminal emulator, where paste is Ctrl+Shift+V.
bool isTerminal(const X11App& app);
/// A terminal known to copy with Ctrl+Shift+C. In the others (xterm, rxvt, st) that key is
/// Ctrl+C, the interrupt of the program running there.
bool copiesWithCtrlShiftC(const X11App& app);
/// The process that owns the PRIMARY selection (what is selected): none when nobody owns it,
/// 0 when the owner's process can't be told.
std::optional<qint64> primarySelectionOwnerPid();
/// The same for the CLIPBOARD selection (what was copied).
std::optional<qint64> clipboardOwnerPid();
}
