#pragma once
// On Wayland the toolkit (Qt 6.4) hands each frame's "drawn" answer from the compositor to a
// thread of its own, which frees it there; hiding a window frees the one still pending on the
// main thread, without a lock between the two. A window hidden while that answer was being
// handled freed it twice, and libwayland aborted the app: a window closed right after it drew, a
// dialog accepted right after its button repainted.
//
// So on Wayland a window goes once its last frame has been answered: it stops drawing, asks for
// one more update, which the toolkit delivers only after the pending answer has been handled and
// freed, and goes then (with nothing drawn since, no answer is pending). A compositor that never
// answers (the window is shown nowhere) has no answer in flight either: a deadline lets it go.
//
// A close reaches the window's own close handling once the wait is over, drawing on again: a
// handling that asks first (a "save changes?" dialog run with exec()) lets the window draw behind
// its question, and if it then accepts, the window waits once more for the frames it drew.
//
// Off Wayland nothing changes: a window goes at once.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

class QTimer;

class WaylandWindowHide : public QObject {
    Q_OBJECT
public:
    /// Once, after the QApplication exists: every close of one of the app's windows waits for its
    /// last frame (the desktop's close button, close(), a dialog's accept and reject, and the
    /// hides a window's own close does), and tooltips are shown by a window of ours that goes so
    /// too (WaylandToolTips). Menus are left to the toolkit: it keeps them as its popups, and a
    /// popup asked to close must close at once.
    static void install();

    /// Hides top-level `window`, on Wayland once its last frame has been answered.
    static void hide(QWidget* window);
    /// Runs `finish` once the last frame top-level `window` drew has been answered, with the
    /// window drawing nothing meanwhile; at once off Wayland or for a window not shown. A second
    /// call while one waits replaces its `finish`.
    static void afterLastFrame(QWidget* window, std::function<void()> finish);
    /// Whether `window` waits to go.
    static bool isWaiting(const QWidget* window);
    /// The wait for `window` ends without its `finish` (shown again, say): it draws again.
    static void cancel(QWidget* window);

    /// How long a window waits for the compositor's answer at most (past the toolkit's own wait
    /// for a frame's answer, 100 ms, after which it stops waiting).
    static constexpr int deadlineMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaylandWindowHide();
    static WaylandWindowHide* shared();
    static bool onWayland();
    struct Waiting {
        QPointer<QWidget> widget;
        QPointer<QWindow> window;
        std::function<void()> finish;
        QTimer* deadline = nullptr;
        bool deleteAfter = false; ///< let go meanwhile: deleted once gone
    };
    std::vector<Waiting>::iterator find(const QObject* widgetOrWindow);
    void finish(const QObject* widgetOrWindow);
    /// After a wait: `window`, if it stays, draws again.
    static void drawAgainIfStaying(QWidget* window);
    /// A close of `window` that reached the app's filter first: sends it on to the window
    /// itself and holds back the hide it asks for.
    bool closeFromApplication(QWidget* window, QCloseEvent* event);
    /// A close nobody ate on its way: the window's own close handling is yet to run.
    bool closeAtWindow(QWidget* window, QCloseEvent* event);
    /// Runs the window's own close handling, once its last frame has been answered; one that
    /// drew meanwhile and accepted goes after a wait for that frame too.
    bool ownClose(QWidget* window, QCloseEvent* event);
    /// Closes `window` again once its last frame has been answered, in `marked` while it does.
    void closeOnceDrawn(QWidget* window, QSet<QObject*>& marked);
    std::vector<Waiting> m_waiting;
    bool m_closes = false;
    QSet<QObject*> m_watched;    ///< windows this filter sees last before themselves
    QSet<QObject*> m_sending;    ///< closes this filter sends on to the window
    QSet<QObject*> m_reachedWindow; ///< of those, the ones no other filter ate
    QSet<QObject*> m_passing;    ///< closes again, once drawn: the window's own handling runs now
    QSet<QObject*> m_closingNow; ///< closes again, once drawn, that a filter ate the first time
};
