#pragma once
// What the app walk does over the accessibility bus and where it looks: a control pressed as a
// screen reader or a switch user presses it, and whether a widget is shown whole in its window.

#include <QString>

class QWidget;

namespace AccessiblePress {
/// Presses `control` through the accessibility bus (its first action, "Press" on a button) from
/// a helper process, while this thread's event loop answers the bus; a button's press has come
/// to its click when this returns (a press that takes its control away has come through too).
/// Empty, or why the control could not be pressed.
QString press(QWidget* control);
/// What of `widget` is out of sight: empty when its whole rect lies inside each widget it sits
/// in (a scroll view's viewport too) and inside the screen, else what cuts it.
QString hiddenPart(QWidget* widget);
}
