#pragma once
// Floating panels on a Wayland desktop. A Wayland client can neither place its windows nor keep
// them from taking the focus: measured on sway 1.7, KWin 5.27 and mutter 43, a panel shown while
// another app is in front takes its keyboard focus (sway's runtime no_focus and floating rules
// did not keep it from the focus either). So on Wayland a panel is shown only while Quorvel
// itself is the active app; otherwise the tray and the desktop's notifications carry what it
// would say, and the keys of a dictation keep going to the user's app.

#include <QRect>
#include <QString>

namespace WaylandPanelRules {
/// Whether a panel may be shown now: on X11 always; on Wayland only while Quorvel is the
/// active app.
bool mayShow();
/// The title a panel carries on Wayland ("Quorvel panel <name>"), which tells it apart in the
/// desktop's window lists and rules.
QString title(const QString& name);
}
