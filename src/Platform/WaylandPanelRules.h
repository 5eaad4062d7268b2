#pragma once
// Floating panels on a Wayland desktop. A Wayland client can neither place its windows nor keep
// them from taking the focus: measured on sway 1.7, KWin 5.27 and mutter 43, a new window takes
// the keyboard focus of the app in front. Where the compositor has sway's IPC, rules the app
// installs at start fix that for every window titled "Quorvel panel <name>": sway's `no_focus`
// (it maps without taking the focus), floating and sticky (over every workspace), and a position
// per panel. On KDE Plasma each panel's surface takes a role of the desktop's own shell
// (PlasmaPanelSurface.h), which KWin maps without the focus, above, where the app puts it.
// Elsewhere (GNOME) a panel is shown only while Quorvel itself is the active app; otherwise the
// tray and the desktop's notifications carry what it would say, and the keys of a dictation
// keep going to the user's app.
//
// The IPC runs on a worker thread with a deadline: nothing here waits on the compositor.

#include <QPoint>
#include <QString>
#include <optional>

class QWindow;

namespace WaylandPanelRules {
/// Whether a panel may be shown now: on X11 always; on Wayland where the compositor's rules are
/// in place, or while Quorvel is the active app.
bool mayShow();
/// The title a panel carries on Wayland ("Quorvel panel <name>"), which the rules match.
QString title(const QString& name);

/// Installs the rules where the compositor has sway's IPC, or looks for KDE Plasma's shell
/// (once; at start; main thread). False where the desktop has neither route.
bool install();
/// Whether the compositor has taken the rules (sway), or the desktop's shell is there (KDE).
bool rulesInPlace();
/// Places the panel titled `panelTitle` at `topLeft` (desktop coordinates) where sway's rules are
/// in place: now, and each time it maps again. Call before showing it.
void place(const QString& panelTitle, QPoint topLeft);
/// Right after the panel's window is shown, and whenever it moves: on KDE Plasma gives it the
/// shell's role that keeps it off the focus, above and at `topLeft`. Main thread; does nothing
/// elsewhere.
void attach(QWindow* window, QPoint topLeft);

/// Sends one command over sway's IPC socket and reads its answer, within `timeoutMs`; true when
/// every command of it succeeded. Blocks the calling thread (never the main thread).
bool runSwayCommand(const QString& socket, const QString& command, int timeoutMs = 2000);
/// sway's configuration as it last loaded it (its main file: not the files that file includes),
/// within `timeoutMs`; none where sway does not answer. Blocks the calling thread (never the
/// main thread).
std::optional<QString> readSwayConfig(const QString& socket, int timeoutMs = 2000);
}
