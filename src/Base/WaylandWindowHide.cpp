#include "Base/WaylandWindowHide.h"

#include "Base/WaylandToolTips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

namespace {
/// Sees a window's close last, after every filter put on it later (a dialog's accept puts one
/// that eats the close, so that the dialog's own close handling does not reject it).
class LastLook : public QObject {
public:
    explicit LastLook(std::function<bool(QWidget*, QCloseEvent*)> atWindow, QObject* parent)
        : QObject(parent)
        , m_atWindow(std::move(atWindow))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType())
            return m_atWindow(static_cast<QWidget*>(watched), static_cast<QCloseEvent*>(event));
        return false;
    }

private:
    std::function<bool(QWidget*, QCloseEvent*)> m_atWindow;
};

/// A window of the app's own whose close this filter holds back: not the toolkit's popups.
bool closesHeldBack(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}
} // namespace

WaylandWindowHide::WaylandWindowHide()
    : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

WaylandWindowHide* WaylandWindowHide::shared()
{
    static QPointer<WaylandWindowHide> instance;
    if (!instance && QCoreApplication::instance())
        instance = new WaylandWindowHide;
    return instance.data();
}

bool WaylandWindowHide::onWayland()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

void WaylandWindowHide::install()
{
    if (!onWayland())
        return;
    if (WaylandWindowHide* self = shared())
        self->m_closes = true;
    WaylandToolTips::install();
}

void WaylandWindowHide::hide(QWidget* window)
{
    QPointer<QWidget> guarded(window);
    afterLastFrame(window, [guarded] {
        if (guarded)
            guarded->hide();
    });
}

void WaylandWindowHide::afterLastFrame(QWidget* widget, std::function<void()> finish)
{
    QWindow* window = widget->windowHandle();
    WaylandWindowHide* self = onWayland() ? shared() : nullptr;
    if (!self || !widget->isVisible() || !window || !window->handle()) {
        finish();
        return;
    }
    if (auto waiting = self->find(widget); waiting != self->m_waiting.end()) {
        waiting->finish = std::move(finish);
        return;
    }
    auto* deadline = new QTimer(self);
    deadline->setSingleShot(true);
    deadline->setInterval(deadlineMs);
    connect(deadline, &QTimer::timeout, self, [self, deadline] { self->finish(deadline); });
    self->m_waiting.push_back({widget, window, std::move(finish), deadline});
    widget->setUpdatesEnabled(false);
    deadline->start();
    window->requestUpdate();
}

bool WaylandWindowHide::isWaiting(const QWidget* window)
{
    WaylandWindowHide* self = onWayland() ? shared() : nullptr;
    return self && self->find(window) != self->m_waiting.end();
}

void WaylandWindowHide::cancel(QWidget* window)
{
    WaylandWindowHide* self = onWayland() ? shared() : nullptr;
    if (!self)
        return;
    auto waiting = self->find(window);
    if (waiting == self->m_waiting.end())
        return;
    waiting->deadline->deleteLater();
    self->m_waiting.erase(waiting);
    window->setUpdatesEnabled(true);
    drawAgainIfStaying(window);
}

void WaylandWindowHide::drawAgainIfStaying(QWidget* window)
{
    // A repaint asked for before the wait may have been handled meanwhile, without drawing: the
    // toolkit then keeps the window marked as to be drawn, and takes any later update() of it as
    // already asked for, so a window that stays would draw no more. Ask for that repaint again,
    // as the toolkit does (an update request to the window, handled once back in the event
    // loop). A window that has gone is left as it is: it is drawn whole when shown again.
    if (window->isVisible())
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

std::vector<WaylandWindowHide::Waiting>::iterator WaylandWindowHide::find(const QObject* key)
{
    return std::find_if(m_waiting.begin(), m_waiting.end(), [key](const Waiting& w) {
        return w.widget.data() == key || w.window.data() == key || w.deadline == key;
    });
}

void WaylandWindowHide::finish(const QObject* key)
{
    auto found = find(key);
    if (found == m_waiting.end())
        return;
    Waiting waiting = std::move(*found);
    m_waiting.erase(found);
    waiting.deadline->stop();
    waiting.deadline->deleteLater();
    if (!waiting.widget)
        return;
    QPointer<QWidget> widget = waiting.widget;
    // Drawing again is only asked for here (a posted update): nothing is drawn before the
    // window goes in `finish`, and one that stays (its close refused) draws again.
    widget->setUpdatesEnabled(true);
    waiting.finish();
    if (!widget)
        return;
    // Waiting again (its close handling drew, then accepted): it goes, and is let go, after that wait.
    if (auto again = find(widget); again != m_waiting.end()) {
        again->deleteAfter = again->deleteAfter || waiting.deleteAfter;
        return;
    }
    if (!waiting.deleteAfter)
        drawAgainIfStaying(widget);
    // Let go meanwhile: the toolkit drops a second deleteLater() of the same object.
    else
        QMetaObject::invokeMethod(this, [widget] { delete widget.data(); }, Qt::QueuedConnection);
}

bool WaylandWindowHide::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        if (watched->isWindowType() && find(watched) != m_waiting.end()) {
            finish(watched);
            return true; // nothing to draw in a window that goes
        }
        break;
    case QEvent::DeferredDelete:
        // Closed and let go at once (close(), then deleteLater()): deleting a window hides it
        // too, so it is deleted once it has gone.
        if (watched->isWidgetType()) {
            if (auto waiting = find(watched); waiting != m_waiting.end()) {
                waiting->deleteAfter = true;
                return true;
            }
        }
        break;
    case QEvent::Show:
        // Put on when a window first shows, before a dialog's accept puts its own.
        if (m_closes && watched->isWidgetType() && closesHeldBack(static_cast<QWidget*>(watched)) && !m_watched.contains(watched)) {
            m_watched.insert(watched);
            watched->installEventFilter(new LastLook([this](QWidget* w, QCloseEvent* e) { return closeAtWindow(w, e); }, watched));
            connect(watched, &QObject::destroyed, this, [this](QObject* gone) {
                m_watched.remove(gone);
                m_sending.remove(gone);
                m_reachedWindow.remove(gone);
                m_passing.remove(gone);
                m_closingNow.remove(gone);
            });
        }
        break;
    case QEvent::Close:
        if (m_closes && watched->isWidgetType())
            return closeFromApplication(static_cast<QWidget*>(watched), static_cast<QCloseEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

bool WaylandWindowHide::closeFromApplication(QWidget* widget, QCloseEvent* event)
{
    if (m_passing.contains(widget) || m_sending.contains(widget))
        return false;
    if (m_closingNow.contains(widget)) {
        event->accept();
        return true; // its own close handling was eaten the first time: it goes now
    }
    QWindow* window = widget->windowHandle();
    if (!m_watched.contains(widget) || !closesHeldBack(widget) || !widget->isVisible() || !window || !window->handle())
        return false;
    // On to the window's filters and the window, as the toolkit would send it.
    QPointer<QWidget> guarded(widget);
    m_sending.insert(widget);
    QCoreApplication::instance()->notify(widget, event);
    if (!guarded)
        return true;
    m_sending.remove(widget);
    if (m_reachedWindow.remove(widget))
        return true; // held back at the window, its own close handling to come once drawn
    // A filter ate it (a dialog's accept does): it goes once drawn, without its close handling.
    if (event->isAccepted() && widget->isVisible()) {
        event->ignore();
        closeOnceDrawn(widget, m_closingNow);
    }
    return true;
}

bool WaylandWindowHide::closeAtWindow(QWidget* widget, QCloseEvent* event)
{
    if (m_passing.contains(widget))
        return ownClose(widget, event);
    if (!m_sending.contains(widget))
        return false;
    m_reachedWindow.insert(widget);
    event->ignore();
    closeOnceDrawn(widget, m_passing);
    return true;
}

bool WaylandWindowHide::ownClose(QWidget* widget, QCloseEvent* event)
{
    // Its own close handling runs now, drawing on: a question it asks first ("save changes?",
    // run with exec()) has a loop of its own, and the window draws behind it meanwhile. A call
    // posted now is handled only if some loop runs before the handling returns.
    QPointer<QWidget> guarded(widget);
    auto* loopWatch = new QObject(this);
    bool loopRan = false;
    QMetaObject::invokeMethod(loopWatch, [&loopRan] { loopRan = true; }, Qt::QueuedConnection);
    static_cast<QObject*>(widget)->event(event); // what the toolkit calls next
    delete loopWatch; // with its call, if still posted
    if (!guarded)
        return true;
    // It may have drawn since its last frame was answered: accepted, it goes once the frames it
    // drew meanwhile have been answered too (hidden at once, the app could abort as above).
    if (loopRan && event->isAccepted() && widget->isVisible()) {
        event->ignore();
        closeOnceDrawn(widget, m_closingNow);
    }
    return true;
}

void WaylandWindowHide::closeOnceDrawn(QWidget* widget, QSet<QObject*>& marked)
{
    QPointer<QWidget> guarded(widget);
    afterLastFrame(widget, [guarded, marked = &marked] {
        if (!guarded)
            return;
        marked->insert(guarded);
        guarded->close();
        if (guarded)
            marked->remove(guarded);
    });
}
