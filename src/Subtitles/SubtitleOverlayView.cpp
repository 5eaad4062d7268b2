#include "Subtitles/SubtitleOverlayView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Subtitles/LiveSubtitleEngine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

QString SubtitleOverlayView::displayText(const State& s)
{
    if (!s.currentSubtitle.isEmpty())
        return s.currentSubtitle;
    if (s.isModelLoading)
        return QStringLiteral("Loading transcription model...");
    if (s.vadState == QLatin1String("speech"))
        return QStringLiteral("Detecting speech...");
    return QStringLiteral("Listening for audio...");
}

QString SubtitleOverlayView::statusText(const State& s)
{
    if (s.isModelLoading)
        return s.modelLoadingStatus.isEmpty() ? QStringLiteral("Loading model...") : s.modelLoadingStatus;
    if (s.isTranscribing)
        return QStringLiteral("Transcribing...");
    if (s.vadState == QLatin1String("speech"))
        return QStringLiteral("Speech detected");
    return QStringLiteral("Listening");
}

QString SubtitleOverlayView::statusIcon(const State& s)
{
    if (s.isModelLoading)
        return QStringLiteral("arrow.down.circle");
    if (s.isTranscribing)
        return QStringLiteral("waveform");
    if (s.vadState == QLatin1String("speech"))
        return QStringLiteral("mic.fill");
    return QStringLiteral("ear");
}

QColor SubtitleOverlayView::statusColor(const State& s, const QColor& accent)
{
    if (s.isModelLoading)
        return QColor(0xFF, 0x95, 0x00); // system orange
    if (s.isTranscribing)
        return accent;
    if (s.vadState == QLatin1String("speech"))
        return QColor(0x34, 0xC7, 0x59); // system green
    return QColor(0x00, 0x7A, 0xFF);     // system blue
}

bool SubtitleOverlayView::showsGlow(const State& s) { return s.vadState == QLatin1String("speech") || s.isTranscribing; }

double SubtitleOverlayView::ringFraction(const State& s)
{
    if (s.isModelLoading)
        return 0.7;
    if (s.isTranscribing)
        return 0.3;
    return 0;
}

SubtitleOverlayView::SubtitleOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    resize(sizeHint());
    m_spinner = new QVariantAnimation(this);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(1.0);
    m_spinner->setDuration(2000);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_spin = v.toReal();
        update();
    });
}

bool SubtitleOverlayView::spinning() const { return m_spinner->state() == QAbstractAnimation::Running; }

void SubtitleOverlayView::updateSpinner()
{
    // A turning ring nobody sees would wake the app 60 times a second for nothing.
    const bool wanted = isVisible() && ringFraction(m_state) > 0;
    if (wanted && !spinning())
        m_spinner->start();
    else if (!wanted && spinning())
        m_spinner->stop();
}

void SubtitleOverlayView::showEvent(QShowEvent*) { updateSpinner(); }

void SubtitleOverlayView::hideEvent(QHideEvent*) { updateSpinner(); }

void SubtitleOverlayView::setState(const State& state)
{
    const bool changedLine = state.currentSubtitle != m_state.currentSubtitle;
    m_state = state;
    if (changedLine) {
        m_pulse = true;
        QPointer<SubtitleOverlayView> self(this);
        QTimer::singleShot(150, this, [self] {
            if (self) {
                self->m_pulse = false;
                self->update();
            }
        });
    }
    updateSpinner();
    update();
}

void SubtitleOverlayView::follow(LiveSubtitleEngine& engine)
{
    auto refresh = [this, &engine] {
        setState({engine.currentSubtitle(), engine.isModelLoading(), engine.modelLoadingStatus(), engine.isTranscribing(), engine.vadState()});
    };
    connect(&engine, &LiveSubtitleEngine::changed, this, refresh);
    refresh();
    onClose = [&engine] { engine.stop(); };
}

QRectF SubtitleOverlayView::cardRect() const
{
    // 20 at the sides and the bottom; the card keeps 400..600 wide and sits at the bottom.
    const qreal width = std::clamp(qreal(this->width()) - 40.0, 400.0, 600.0);
    const qreal height = 96;
    return QRectF((this->width() - width) / 2.0, this->height() - 20 - height, width, height);
}

QRectF SubtitleOverlayView::closeButtonRect() const
{
    const QRectF card = cardRect();
    return QRectF(card.right() - 16 - 28, card.center().y() - 14, 28, 28);
}

namespace {
void paintSymbol(QPainter& p, const QString& name, const QRectF& rect, const QColor& color)
{
    const QIcon icon = Icons::symbol(name, color);
    if (!icon.isNull())
        icon.paint(&p, rect.toAlignedRect());
}
}

void SubtitleOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor status = statusColor(m_state, Color::accent());
    QRectF card = cardRect();
    if (m_pulse) {
        const QPointF c = card.center();
        card = QRectF(c.x() - card.width() * 0.505, c.y() - card.height() * 0.505, card.width() * 1.01, card.height() * 1.01);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    p.fillPath(shape, QColor(0, 0, 0, 153));
    QRadialGradient tint(QPointF(card.left(), card.center().y()), 200);
    QColor t = status;
    t.setAlphaF(0.10);
    tint.setColorAt(0, t);
    tint.setColorAt(1, Qt::transparent);
    p.fillPath(shape, tint);
    QLinearGradient sheen(card.topLeft(), QPointF(card.left(), card.center().y()));
    sheen.setColorAt(0, QColor(255, 255, 255, 20));
    sheen.setColorAt(1, Qt::transparent);
    p.fillPath(shape, sheen);
    QLinearGradient border(card.topLeft(), card.bottomRight());
    border.setColorAt(0, QColor(255, 255, 255, 51));
    border.setColorAt(0.5, QColor(255, 255, 255, 13));
    QColor b = status;
    b.setAlphaF(0.3);
    border.setColorAt(1, b);
    p.setPen(QPen(QBrush(border), 1));
    p.drawPath(shape);

    // Badge.
    const QPointF badge(card.left() + 16 + 20, card.center().y());
    if (showsGlow(m_state)) {
        QColor glow = status;
        glow.setAlphaF(0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(badge, 18, 18);
    }
    QRadialGradient disc(badge, 14);
    disc.setColorAt(0, status);
    QColor edge = status;
    edge.setAlphaF(0.7);
    disc.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(badge, 14, 14);
    paintSymbol(p, statusIcon(m_state), QRectF(badge.x() - 7, badge.y() - 7, 14, 14), Qt::white);
    if (const double ring = ringFraction(m_state); ring > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 128), 2, Qt::SolidLine, Qt::RoundCap));
        const int start = int((90 - m_spin * 360) * 16);
        p.drawArc(QRectF(badge.x() - 16, badge.y() - 16, 32, 32), start, -int(ring * 360 * 16));
    }

    // Text column.
    const qreal textLeft = badge.x() + 20 + 12;
    const QRectF close = closeButtonRect();
    const QRectF text(textLeft, card.top() + 10, close.left() - 8 - textLeft, card.height() - 10 - 28);
    p.setPen(palette().color(QPalette::WindowText).lightness() > 128 ? Qt::white : QColor(240, 240, 240));
    p.setFont(Theme::font(15, QFont::Medium));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, fontMetrics().elidedText(displayText(m_state), Qt::ElideRight, int(text.width() * 2)));
    const QPointF dot(textLeft + 2.5, card.bottom() - 12 - 6);
    p.setPen(Qt::NoPen);
    p.setBrush(status);
    p.drawEllipse(dot, 2.5, 2.5);
    p.setPen(QColor(255, 255, 255, 150));
    p.setFont(Theme::font(10, QFont::Medium, Theme::FontDesign::Rounded));
    p.drawText(QRectF(dot.x() + 8, dot.y() - 8, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, statusText(m_state));

    // Close button.
    p.setPen(Qt::NoPen);
    p.setBrush(m_hoveringClose ? Theme::themeAccentSubtle() : QColor(255, 255, 255, 26));
    p.drawEllipse(close);
    paintSymbol(p, QStringLiteral("xmark"), close.adjusted(9, 9, -9, -9), m_hoveringClose ? QColor(Qt::white) : QColor(255, 255, 255, 153));
}

void SubtitleOverlayView::mouseMoveEvent(QMouseEvent* e)
{
    const bool over = closeButtonRect().contains(e->position());
    if (over != m_hoveringClose) {
        m_hoveringClose = over;
        update();
    }
    QWidget::mouseMoveEvent(e);
}

void SubtitleOverlayView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && closeButtonRect().contains(e->position()) && onClose) {
        onClose();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void SubtitleOverlayView::leaveEvent(QEvent*)
{
    m_hoveringClose = false;
    update();
}

#include "moc_SubtitleOverlayView.cpp"
