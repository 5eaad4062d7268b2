#include "UI/Assistant/SelectionPopupPanel.h"

#include "Platform/Clock.h"
#include "Assistant/LiveSelectionReader.h"
#include "Platform/DesktopWaits.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WindowHints.h"
#include "Base/WaylandWindowHide.h"
#include "Platform/X11FrontApp.h"
#include "UI/Assistant/SelectionPopupView.h"

#include <QAccessible>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The popup's window: frameless, above everything, on every workspace; it tells the panel
// when it loses the keyboard focus.
class PopupWindow : public QWidget {
public:
    explicit PopupWindow(SelectionPopupPanel& panel)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_panel(panel)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("SelectionPopupWindow"));
        setAccessibleName(QStringLiteral("Quorvel selection assistant"));
        setFixedSize(SelectionPopupPanel::width, SelectionPopupPanel::height);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowDeactivate && isVisible())
            QMetaObject::invokeMethod(&m_panel, [p = &m_panel] { p->windowDidResignKey(); }, Qt::QueuedConnection);
        return QWidget::event(e);
    }

private:
    SelectionPopupPanel& m_panel;
};

}

QRect SelectionPopupPanel::panelFrame(const std::optional<QRectF>& anchorRect, const QList<Screen>& screens, int primary, QSize size,
                                      QPoint mouse)
{
    const QRectF anchor = anchorRect.value_or(QRectF(QPointF(mouse), QSizeF(0, 0)));
    QRect visible(0, 0, 1440, 900);
    const QPointF centre = anchor.center();
    const Screen* chosen = nullptr;
    for (const Screen& s : screens)
        if (QRectF(s.geometry).contains(centre)) {
            chosen = &s;
            break;
        }
    if (!chosen && primary >= 0 && primary < screens.size())
        chosen = &screens[primary];
    if (!chosen && !screens.isEmpty())
        chosen = &screens.first();
    if (chosen)
        visible = chosen->available;
    const double right = visible.x() + visible.width(), bottom = visible.y() + visible.height();
    double x = anchor.left();
    double y = anchor.bottom() + gap; // below the selection
    if (y + size.height() > bottom)
        y = anchor.top() - gap - size.height(); // no room: above it
    x = std::max(x, visible.x() + double(gap));
    x = std::min(x, right - size.width() - gap);
    y = std::min(y, bottom - size.height() - gap);
    y = std::max(y, visible.y() + double(gap)); // when both conflict the top edge stays on screen
    return QRect(qRound(x), qRound(y), size.width(), size.height());
}

SelectionPopupPanel::SelectionPopupPanel(Dependencies collaborators, Clock& clock, QObject* parent)
    : QObject(parent), m_collaborators(std::move(collaborators)), m_clock(clock)
{
}

SelectionPopupPanel::~SelectionPopupPanel()
{
    cancelAutoClose();
    delete m_window;
}

SelectionPopupPanel& SelectionPopupPanel::shared()
{
    return SharedRegistry::get<SelectionPopupPanel>([] {
        return std::make_unique<SelectionPopupPanel>(Dependencies{
            std::make_shared<LiveSelectionReader>(), [] { return SelectionPopupController::makeShared(); },
            &SelectionPopupPanel::activateAppOffThread});
    });
}

bool SelectionPopupPanel::activateAppOffThread(qint32 pid)
{
    // Asked of the X server off the main thread: another client may hold it for as long as it
    // pleases. The replacement's own insertion waits for the app to be in front before it pastes.
    DesktopWaits::pool().start([pid] { X11FrontApp::activate(pid); });
    return true;
}

SelectionPopupView* SelectionPopupPanel::view() const { return m_view; }

bool SelectionPopupPanel::isVisible() const { return m_window && m_window->isVisible() && !WaylandWindowHide::isWaiting(m_window); }
bool SelectionPopupPanel::isAutoClosePending() const { return m_autoClose != 0 && m_clock.isPending(m_autoClose); }

void SelectionPopupPanel::toggle()
{
    if (isVisible())
        dismiss();
    else
        QMetaObject::invokeMethod(this, [this] { show(); }, Qt::QueuedConnection);
}

void SelectionPopupPanel::makeWindow()
{
    if (m_window)
        return;
    m_window = new PopupWindow(*this);
}

void SelectionPopupPanel::show(std::function<void()> shown)
{
    QPointer<SelectionPopupPanel> self(this);
    m_collaborators.reader->capture([self, shown = std::move(shown)](SelectionCapture capture) {
        if (!self)
            return;
        auto controller = self->m_collaborators.makeController();
        controller->presenter = self.data();
        controller->apply(capture);
        self->makeWindow();
        delete self->m_view;
        self->m_controller = std::move(controller);
        self->m_view = new SelectionPopupView(*self->m_controller, SelectionPopupView::defaultActions(), self->m_window);
        self->m_window->layout()->addWidget(self->m_view);

        QList<Screen> screens;
        int primary = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            if (s == QGuiApplication::primaryScreen())
                primary = int(screens.size());
            screens << Screen{s->geometry(), s->availableGeometry()};
        }
        const QRect frame = panelFrame(capture.anchorRect, screens, primary, QSize(width, height), QCursor::pos());
        self->m_window->setGeometry(frame);
        self->m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        self->m_window->setWindowOpacity(1.0);
        WindowHints::keepAboveOnAllWorkspaces(self->m_window);
        WaylandWindowHide::cancel(self->m_window);
        self->m_window->show();
        self->m_window->move(frame.topLeft()); // again once mapped: the window manager may have placed it
        self->m_window->raise();
        self->m_window->activateWindow();
        QAccessibleEvent created(self->m_window, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&created);
        emit self->visibilityChanged(true);
        if (shown)
            shown();
    });
}

void SelectionPopupPanel::cancelAutoClose()
{
    if (m_autoClose)
        m_clock.cancel(m_autoClose);
    m_autoClose = 0;
}

void SelectionPopupPanel::dismiss()
{
    m_steppingAside = false;
    cancelAutoClose();
    const bool wasVisible = isVisible();
    if (m_window)
        WaylandWindowHide::hide(m_window); // on Wayland once its last frame is answered (a click just drew)
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    if (m_controller) {
        m_controller->expireUndo();
        m_controller->presenter = nullptr;
        // A dispatch still running keeps answering into the controller; it goes with the panel's next run.
        m_controller.release()->deleteLater();
    }
    if (wasVisible)
        emit visibilityChanged(false);
}

void SelectionPopupPanel::stepAside()
{
    cancelAutoClose();
    m_steppingAside = true;
    if (m_window)
        WaylandWindowHide::hide(m_window); // on Wayland once its last frame is answered (a click just drew)
    // The paste goes to the window that has the focus: give it back to the captured app.
    if (m_controller && m_controller->capture() && m_controller->capture()->pid && m_collaborators.activateApp)
        m_collaborators.activateApp(*m_controller->capture()->pid);
}

void SelectionPopupPanel::comeBack()
{
    m_steppingAside = false;
    if (m_window) {
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        WindowHints::keepAboveOnAllWorkspaces(m_window);
        WaylandWindowHide::cancel(m_window);
        m_window->show();
        m_window->raise();
    }
    cancelAutoClose();
    QPointer<SelectionPopupPanel> self(this);
    m_autoClose = m_clock.singleShot(std::chrono::seconds(autoCloseSeconds), [self] {
        if (self) {
            self->m_autoClose = 0;
            self->dismiss();
        }
    });
}

void SelectionPopupPanel::windowDidResignKey()
{
    if (m_steppingAside)
        return;
    if (!m_controller)
        return dismiss();
    const auto kind = m_controller->phase().kind;
    if (kind == SelectionPopupController::Phase::Kind::working || kind == SelectionPopupController::Phase::Kind::delivered)
        return;
    dismiss();
}

#include "moc_SelectionPopupPanel.cpp"
