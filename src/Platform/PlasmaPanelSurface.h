#pragma once
// Floating panels on KDE Plasma's Wayland session. KWin gives an ordinary window the keyboard
// focus when it maps, and a KWin script hears of a new window only after that (measured on
// KWin 5.27: handing the focus back shows the user's app a focus-out and a focus-in). KWin
// offers every client its shell protocol (org_kde_plasma_shell), which gives a surface one of
// the desktop's own roles: as a notification KWin maps it without the focus (it never wants
// input from the keyboard; the pointer still reaches it), above ordinary windows on every
// virtual desktop, off the taskbar and the window switcher, where the client puts it.
//
// Everything here runs on the main thread, on Qt's own Wayland connection; nothing waits for
// the compositor: the shell is looked up at start and found when its announcement has come in.

#include <QPoint>

class QWindow;

namespace PlasmaPanelSurface {
/// Starts looking for the desktop's shell on the app's Wayland connection (once; the app runs
/// as a Wayland client). False where the app is not a Wayland client.
bool start();
/// Whether the shell has been found (it is looked for again on each call until it is).
bool available();
/// Gives `window`, just shown, the panel role at `topLeft` (desktop coordinates), and places it
/// there again when called while it shows. It keeps the role while it shows; a window shown
/// again gets a new surface from Qt, so this is called after each show. False where the shell
/// is not there or the window has no surface.
bool attach(QWindow* window, QPoint topLeft);
/// How many windows have the role now (for the tests).
int attachedCount();
}
