#include "Base/FloatingPanel.h"

#include "Platform/WaylandPanelRules.h"
#include "Platform/WindowHints.h"
#include "Platform/X11Compositor.h"
#include "Base/WaylandWindowHide.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>

FloatingPanel::Traits FloatingPanel::traits(Kind kind)
{
    switch (kind) {
    case Kind::dictation: return {{440, 130}, true, false};
    case Kind::readAloud: return {{340, 110}, true, false};
    case Kind::agentResult: return {{460, 420}, true, false};
    case Kind::liveSubtitle: return {{640, 120}, true, false};
    case Kind::clipboardToast: return {{360, 64}, false, true};
    case Kind::errorToast: return {{420, 80}, false, true};
    case Kind::docsHint: return {{420, 168}, false, false};
    case Kind::vsCodeHint: return {{420, 168}, false, false};
    case Kind::browserAutomationHint: return {{440, 184}, false, false};
    case Kind::modelChoiceHint: return {{440, 184}, false, false};
    case Kind::agentSetupHint: return {{440, 184}, false, false};
    case Kind::autoComplete: return {{300, 40}, false, true};
    }
    return {};
}

QRect FloatingPanel::placement(Kind kind, const QRect& available, bool compact, int contentHeight)
{
    // Positions are given from the bottom of the available area (y grows upwards there);
    // `fromBottom` turns "bottom edge `up` above the area's bottom" into Qt's top coordinate.
    const int midX = available.left() + available.width() / 2;
    const int midY = available.top() + available.height() / 2;
    auto fromBottom = [&](int up, int height) { return available.top() + available.height() - up - height; };
    QSize size = traits(kind).size;
    const bool grows = kind == Kind::clipboardToast || kind == Kind::errorToast || isHint(kind);
    if (grows)
        size.setHeight(std::clamp(contentHeight, size.height(), std::max(size.height(), available.height())));
    switch (kind) {
    case Kind::dictation:
    case Kind::readAloud: {
        if (compact)
            size = {120, 120};
        return QRect(QPoint(midX - size.width() / 2, fromBottom(compact ? 60 : 100, size.height())), size);
    }
    case Kind::agentResult:
        return QRect(QPoint(midX - 230, midY - 210), size);
    case Kind::liveSubtitle:
        return QRect(QPoint(midX - 320, fromBottom(40, size.height())), size);
    case Kind::clipboardToast:
        return QRect(QPoint(midX - 180, fromBottom(260, size.height())), size);
    case Kind::errorToast:
        // 100 points below the top edge of the area, measured to the panel's bottom edge; a
        // taller toast starts at the top edge rather than above it.
        return QRect(QPoint(midX - 210, std::max(available.top(), available.top() + 100 - size.height())), size);
    case Kind::docsHint:
    case Kind::vsCodeHint:
    case Kind::browserAutomationHint:
    case Kind::modelChoiceHint:
    case Kind::agentSetupHint:
        return QRect(QPoint(available.left() + available.width() - size.width() - 24, available.top() + 24), size);
    case Kind::autoComplete:
        break; // placed at the caret by its owner
    }
    return QRect(available.topLeft(), size);
}

QString FloatingPanel::kindName(Kind kind)
{
    switch (kind) {
    case Kind::dictation: return QStringLiteral("dictation");
    case Kind::readAloud: return QStringLiteral("read-aloud");
    case Kind::agentResult: return QStringLiteral("agent-result");
    case Kind::liveSubtitle: return QStringLiteral("live-subtitle");
    case Kind::clipboardToast: return QStringLiteral("clipboard-toast");
    case Kind::errorToast: return QStringLiteral("error-toast");
    case Kind::docsHint: return QStringLiteral("docs-hint");
    case Kind::vsCodeHint: return QStringLiteral("vscode-hint");
    case Kind::browserAutomationHint: return QStringLiteral("browser-hint");
    case Kind::modelChoiceHint: return QStringLiteral("model-hint");
    case Kind::agentSetupHint: return QStringLiteral("agent-setup-hint");
    case Kind::autoComplete: return QStringLiteral("autocomplete");
    }
    return QStringLiteral("panel");
}

bool FloatingPanel::isHint(Kind kind)
{
    return kind == Kind::docsHint || kind == Kind::vsCodeHint || kind == Kind::browserAutomationHint || kind == Kind::modelChoiceHint
        || kind == Kind::agentSetupHint;
}

int FloatingPanel::fadeInMs(Kind kind)
{
    switch (kind) {
    case Kind::liveSubtitle: return 250;
    case Kind::clipboardToast:
    case Kind::errorToast: return 180;
    default: return 200;
    }
}

int FloatingPanel::fadeOutMs(Kind kind)
{
    switch (kind) {
    case Kind::clipboardToast:
    case Kind::errorToast: return 200;
    default: return 150;
    }
}

FloatingPanel::FloatingPanel(Kind kind, QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_kind(kind)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::NoFocus);
    if (traits(kind).ignoresMouse) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWindowFlag(Qt::WindowTransparentForInput);
    }
    resize(traits(kind).size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContent(content);
}

void FloatingPanel::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void FloatingPanel::showPanel(bool compact)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Toasts and hints are as tall as their text needs at their width.
    int needed = 0;
    if (m_content && layout()) {
        // Measured with the fonts and text the content shows now. A text set just before showing
        // has only invalidated its own label's layout: the layouts around it keep their old
        // heights until the posted layout requests run. Lay the content out from the innermost
        // layout outwards first (findChildren lists parents before children), so each one
        // passes its new size up.
        m_content->ensurePolished();
        const auto children = m_content->findChildren<QWidget*>();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->layout())
                (*it)->layout()->activate();
        if (m_content->layout())
            m_content->layout()->activate();
        layout()->invalidate();
        const int width = traits(m_kind).size.width();
        needed = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    }
    const QRect available = screen->availableGeometry();
    QRect frame = placement(m_kind, available, compact, needed);
    if (m_kind == Kind::clipboardToast || m_kind == Kind::errorToast || isHint(m_kind)) {
        // Content that needs more room than the kind's width gets it, and the panel stays whole
        // on the screen (the compositor's rules put it at this place too).
        frame.setWidth(std::min(std::max(frame.width(), minimumSizeHint().width()), available.width()));
        frame.moveLeft(std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
        frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.top() + available.height() - frame.height())));
    }
    // On Wayland a new window takes the focus from the app the user is in: the panel stays
    // hidden there while another app is active.
    if (!WaylandPanelRules::mayShow()) {
        if (isVisible())
            hide();
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        setWindowTitle(WaylandPanelRules::title(kindName(m_kind)));
        // The client can't place its window there: the compositor's rule does, where it has one.
        WaylandPanelRules::place(windowTitle(), frame.topLeft());
    }
    if (m_animation)
        m_animation->stop();
    m_hiding = false;
    m_composited = X11Compositor::isRunning();
    setGeometry(frame);
    m_topLeft = frame.topLeft();
    setWindowOpacity(m_composited ? 0.0 : 1.0);
    if (!m_composited) {
        // Shaped before it maps, then kept to the view's drawing while it shows (the view's own
        // entry animation and state changes move its edges).
        reshape();
        if (!m_reshape) {
            m_reshape = new QTimer(this);
            m_reshape->setInterval(100);
            connect(m_reshape, &QTimer::timeout, this, [this] {
                if (!isVisible()) // hidden some other way than hidePanel
                    m_reshape->stop();
                else
                    reshape();
            });
        }
        m_reshape->start();
    } else {
        clearMask();
        if (m_reshape)
            m_reshape->stop();
    }
    // Above everything on every workspace: hinted before the window is mapped, asked of the
    // window manager after.
    const bool wasVisible = isVisible();
    WindowHints::keepAboveOnAllWorkspaces(this);
    show();
    if (!wasVisible)
        WindowHints::keepAboveOnAllWorkspaces(this);
    // On KDE Plasma the desktop's shell keeps it off the focus and places it: given before
    // its first frame reaches the compositor.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        WaylandPanelRules::attach(windowHandle(), frame.topLeft());
    raise();
    if (m_composited)
        fadeTo(1.0, fadeInMs(m_kind), isHint(m_kind) ? QEasingCurve::InOutQuad : QEasingCurve::OutCubic, false);
}

// On Wayland a visible panel goes once its last frame has been answered (see
// WaylandWindowHide): hidden while the compositor's answer was being handled, the app aborted
// (the pill and a hint fading out together after a dictation, on a busy machine).
void FloatingPanel::setVisible(bool visible)
{
    if (visible) {
        if (m_hideWhenDrawn) {
            m_hideWhenDrawn = false;
            WaylandWindowHide::cancel(this);
        }
        QWidget::setVisible(true);
        return;
    }
    if (m_hideWhenDrawn)
        return;
    m_hideWhenDrawn = true;
    WaylandWindowHide::afterLastFrame(this, [this] {
        m_hideWhenDrawn = false;
        QWidget::setVisible(false);
    });
}

void FloatingPanel::hidePanel()
{
    if (!m_composited) {
        // No fade without a compositor: gone at once.
        if (m_animation)
            m_animation->stop();
        if (m_reshape)
            m_reshape->stop();
        m_hiding = false;
        hide();
        return;
    }
    m_hiding = true;
    fadeTo(0.0, fadeOutMs(m_kind), isHint(m_kind) ? QEasingCurve::InOutQuad : QEasingCurve::InCubic, true);
}

QRegion FloatingPanel::opaqueRegion(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    QList<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool covered = x < image.width() && qAlpha(line[x]) >= 128;
            if (covered && start < 0)
                start = x;
            else if (!covered && start >= 0) {
                runs << QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    region.setRects(runs.constData(), int(runs.size()));
    return region;
}

void FloatingPanel::reshape()
{
    if (m_composited || !m_content)
        return;
    QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    m_content->render(&drawn, m_content->pos(), QRegion(), QWidget::DrawChildren);
    const QRegion covered = opaqueRegion(drawn);
    // An empty mask would show the whole window: while the view draws nothing yet, one pixel.
    const QRegion shape = covered.isEmpty() ? QRegion(0, 0, 1, 1) : covered;
    if (shape != mask())
        setMask(shape);
}

void FloatingPanel::paintEvent(QPaintEvent* event)
{
    if (m_composited)
        return;
    // Opaque beneath the view: its soft edges blend with the theme's background, not black.
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
}

void FloatingPanel::fadeTo(qreal opacity, int ms, const QEasingCurve& curve, bool hideAfter)
{
    if (m_animation)
        m_animation->stop();
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    animation->setStartValue(windowOpacity());
    animation->setEndValue(opacity);
    if (hideAfter) {
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            if (m_hiding) {
                hide();
                m_hiding = false;
            }
        });
    }
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QPoint FloatingPanel::pointerOnDesktop(const QMouseEvent* event) const
{
    // Qt's idea of a Wayland window's place is not where the compositor put it: the panel's
    // own place is.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return m_topLeft + event->position().toPoint();
    return event->globalPosition().toPoint();
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (traits(m_kind).movableByBackground && event->button() == Qt::LeftButton) {
        const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
        m_dragOffset = pointerOnDesktop(event) - (wayland ? m_topLeft : frameGeometry().topLeft());
    }
    QWidget::mousePressEvent(event);
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (traits(m_kind).movableByBackground && (event->buttons() & Qt::LeftButton)) {
        m_topLeft = pointerOnDesktop(event) - m_dragOffset;
        move(m_topLeft);
        // A Wayland client can't move its own window: the desktop's shell does, where it has one.
        if (QGuiApplication::platformName() == QLatin1String("wayland"))
            WaylandPanelRules::attach(windowHandle(), m_topLeft);
    }
    QWidget::mouseMoveEvent(event);
}

#include "moc_FloatingPanel.cpp"
