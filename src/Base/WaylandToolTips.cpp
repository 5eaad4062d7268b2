#include "Base/WaylandToolTips.h"

#include "Base/WaylandWindowHide.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
/// Shows the picture of the toolkit's tooltip label at the label's place.
class StandIn : public QWidget {
public:
    explicit StandIn(QWidget* label)
        : QWidget(label->parentWidget(), Qt::ToolTip | Qt::BypassGraphicsProxyWidget | Qt::WindowDoesNotAcceptFocus)
        , m_label(label)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true); // the label hides itself when the pointer leaves its area over it
        setObjectName(QStringLiteral("quorvel_tooltip"));
    }

    bool drawingLabel() const { return m_drawingLabel; }

    /// Takes the label's place, size and look, and shows it.
    void follow()
    {
        if (!m_label)
            return;
        WaylandWindowHide::cancel(this); // asked for again while it went
        setGeometry(m_label->geometry());
        setMask(m_label->mask());
        setWindowOpacity(m_label->windowOpacity());
        update();
        if (!isVisible())
            show();
    }

    /// Goes once its last frame has been answered, and is let go then.
    void go()
    {
        QPointer<StandIn> self(this);
        WaylandWindowHide::afterLastFrame(this, [self] {
            if (!self)
                return;
            self->hide();
            self->deleteLater();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_label)
            return;
        QPainter painter(this);
        m_drawingLabel = true;
        m_label->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_drawingLabel = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_label)
            return;
        QMouseEvent moved(QEvent::MouseMove, event->position(), event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(m_label, &moved);
    }

private:
    QPointer<QWidget> m_label;
    bool m_drawingLabel = false;
};

} // namespace

WaylandToolTips* WaylandToolTips::shared()
{
    static QPointer<WaylandToolTips> instance;
    if (!instance && QCoreApplication::instance() && QGuiApplication::platformName() == QLatin1String("wayland"))
        instance = new WaylandToolTips;
    return instance.data();
}

WaylandToolTips::WaylandToolTips()
    : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

void WaylandToolTips::install()
{
    shared();
}

bool WaylandToolTips::isToolkitTip(const QObject* widget)
{
    return widget && widget->isWidgetType() && widget->inherits("QTipLabel");
}

QWidget* WaylandToolTips::standInFor(const QWidget* label)
{
    WaylandToolTips* self = shared();
    QWidget* standIn = self ? self->m_standIns.value(label).data() : nullptr;
    return standIn && standIn->isVisible() && !WaylandWindowHide::isWaiting(standIn) ? standIn : nullptr;
}

bool WaylandToolTips::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint && type != QEvent::Hide)
        return false;
    auto* standIn = static_cast<StandIn*>(m_standIns.value(watched).data());
    if (!standIn && (type != QEvent::Show || !isToolkitTip(watched)))
        return false;
    auto* label = static_cast<QWidget*>(watched);
    switch (type) {
    case QEvent::Show:
        // Sent before the label goes on screen: it stays off it, and the stand-in shows instead.
        label->setAttribute(Qt::WA_DontShowOnScreen);
        if (!standIn) {
            standIn = new StandIn(label);
            m_standIns.insert(label, standIn);
            connect(label, &QObject::destroyed, this, [this, label] {
                if (auto* going = static_cast<StandIn*>(m_standIns.take(label).data()))
                    going->go();
            });
        }
        standIn->follow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint: // a new text, drawn for the stand-in's next frame
        if (standIn && label->isVisible() && !standIn->drawingLabel())
            standIn->follow();
        break;
    case QEvent::Hide:
        if (standIn)
            standIn->go();
        break;
    default:
        break;
    }
    return false;
}
