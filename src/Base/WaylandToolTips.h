#pragma once
// On Wayland a tooltip the toolkit hides at once can abort the app the way WaylandWindowHide tells
// (its last frame's answer freed twice). So the toolkit keeps its tooltips, and with them when one
// shows (the usual delay, then at once from widget to widget), what it says, where it goes beside
// the pointer and when it goes (the pointer leaving, a click, a key, a wheel turn, its time out),
// in the app's theme; but its label is never put on screen. A window of ours shows the label's
// picture in its place instead, follows it while it moves or says something else, and goes once
// its last frame has been answered. Like the label, it never takes the focus.
//
// Off Wayland nothing changes: the toolkit's label shows itself.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class WaylandToolTips : public QObject {
    Q_OBJECT
public:
    /// Once, after the QApplication exists (WaylandWindowHide::install() calls it).
    static void install();
    /// The window showing the toolkit's tooltip `label` on screen, while it does.
    static QWidget* standInFor(const QWidget* label);
    /// Whether `widget` is the toolkit's tooltip label.
    static bool isToolkitTip(const QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaylandToolTips();
    static WaylandToolTips* shared();
    QHash<const QObject*, QPointer<QWidget>> m_standIns; ///< by the toolkit's label they show
};
