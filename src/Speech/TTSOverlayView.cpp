#include "Speech/TTSOverlayView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const QColor kSystemGreen(52, 199, 89);

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QVariantAnimation* loop(QObject* owner, int ms, const QEasingCurve& curve, qreal from, std::function<void(qreal)> apply)
{
    auto* a = new QVariantAnimation(owner);
    a->setStartValue(from);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    a->setLoopCount(-1);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [apply](const QVariant& v) { apply(v.toReal()); });
    return a;
}
}

TTSOverlayView::DisplayState TTSOverlayView::displayState(const State& s)
{
    if (s.isGeneratingAudio)
        return DisplayState::generating;
    if (s.isReading)
        return DisplayState::playing;
    return DisplayState::idle;
}

QString TTSOverlayView::statusText(const State& s)
{
    switch (displayState(s)) {
    case DisplayState::generating: return QStringLiteral("Generating speech...");
    case DisplayState::playing: return s.ttsChunkInfo.isEmpty() ? QStringLiteral("Reading aloud") : QStringLiteral("Reading ") + s.ttsChunkInfo;
    case DisplayState::idle: return QStringLiteral("Ready");
    }
    return {};
}

QString TTSOverlayView::symbol(DisplayState state)
{
    switch (state) {
    case DisplayState::generating: return QStringLiteral("waveform");
    case DisplayState::playing: return QStringLiteral("speaker.wave.2.fill");
    case DisplayState::idle: return QStringLiteral("speaker.fill");
    }
    return {};
}

QColor TTSOverlayView::stateColor(DisplayState state)
{
    switch (state) {
    case DisplayState::generating: return Color::accent();
    case DisplayState::playing: return kSystemGreen;
    case DisplayState::idle: return withAlpha(Theme::themeTextSecondary(), 0.6);
    }
    return {};
}

std::optional<double> TTSOverlayView::progressFraction(const State& s)
{
    switch (displayState(s)) {
    case DisplayState::generating: return 0.4;
    case DisplayState::playing: return std::clamp(s.readingProgress, 0.0, 1.0);
    case DisplayState::idle: return std::nullopt;
    }
    return std::nullopt;
}

TTSOverlayView::TTSOverlayView(QWidget* parent)
    : StateOverlayView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_pulse = loop(this, 1800, QEasingCurve::OutCubic, 0.0, [this](qreal v) { m_pulsePhase = v; update(); });
    m_shimmerAnimation = loop(this, 8000, QEasingCurve::Linear, -1.0, [this](qreal v) { m_shimmer = v; update(); });
    m_appearAnimation = new QVariantAnimation(this);
    m_appearAnimation->setStartValue(0.0);
    m_appearAnimation->setEndValue(1.0);
    m_appearAnimation->setDuration(400);
    m_appearAnimation->setEasingCurve(QEasingCurve::OutBack);
    connect(m_appearAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_appear = v.toReal(); update(); });
    // The stop button's hover highlight eases in and out over 0.12 s.
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(120);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_hoverAmount = v.toReal(); update(); });
}

void TTSOverlayView::hoveringStopChanged()
{
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(isHoveringStop() ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

QSize TTSOverlayView::sizeHint() const { return m_state.compactOverlay ? QSize(120, 120) : QSize(340, 110); }

void TTSOverlayView::showEvent(QShowEvent*)
{
    m_appear = 0;
    m_appearAnimation->start();
    m_pulse->start();
    m_shimmerAnimation->start();
}

QRectF TTSOverlayView::lookRect() const
{
    const QSizeF size = m_state.compactOverlay ? QSizeF(80, 80) : QSizeF(280, 60);
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
}

QRectF TTSOverlayView::stopButtonRect() const
{
    const QRectF r = lookRect();
    return QRectF(r.right() - 18 - 28, r.center().y() - 14, 28, 28);
}

bool TTSOverlayView::hitsCompactButton(QPointF at) const { return QLineF(at, lookRect().center()).length() <= 40; }

void TTSOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Entry: from 90 % size and transparent to full size and opaque.
    const qreal appear = std::clamp(m_appear, 0.0, 1.0);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(0.9 + 0.1 * appear, 0.9 + 0.1 * appear);
    p.translate(-c);
    p.setOpacity(appear);
    if (m_state.compactOverlay)
        paintCompact(p, lookRect());
    else
        paintFull(p, lookRect());
}

void TTSOverlayView::paintIcon(QPainter& p, QPointF c, bool compact)
{
    const DisplayState state = displayState(m_state);
    const QColor accent = Color::accent();
    const bool playing = state == DisplayState::playing;
    const QColor iconColor = playing ? kSystemGreen : accent;
    if (playing) {
        const int rings = compact ? 2 : 3;
        for (int i = 0; i < rings; ++i) {
            const qreal base = compact ? 0.3 - 0.1 * i : 0.4 - 0.12 * i;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(kSystemGreen, base * (1 - m_pulsePhase)), compact ? 2 : 1.5));
            const qreal d = (compact ? 56 + 12 * i : 40 + 10 * i) * (1 + (compact ? 0.2 : 0.3) * m_pulsePhase);
            p.drawEllipse(c, d / 2, d / 2);
        }
    }
    if (state == DisplayState::generating) {
        const qreal d = compact ? 52 : 42;
        QLinearGradient g(c.x() - d / 2, c.y(), c.x() + d / 2, c.y());
        g.setColorAt(0, accent);
        g.setColorAt(1, Color::gradientShifted(accent));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(g), compact ? 3 : 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), int((90 - m_pulsePhase * 360) * 16), int(-0.7 * 360 * 16));
    }
    const qreal radius = compact ? 24 : 18;
    // Shadow in the icon colour, then the disc.
    for (int i = 4; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(iconColor, 0.08));
        p.drawEllipse(c + QPointF(0, compact ? 4 : 0), radius + i * 1.5, radius + i * 1.5);
    }
    QRadialGradient disc(c, radius);
    disc.setColorAt(0, playing ? kSystemGreen : accent);
    disc.setColorAt(1, playing ? withAlpha(kSystemGreen, 0.8) : compact ? withAlpha(accent, 0.8) : Color::gradientShifted(accent));
    p.setBrush(disc);
    p.drawEllipse(c, radius, radius);
    if (!compact) {
        QLinearGradient shine(c - QPointF(radius, radius), c + QPointF(radius, radius));
        shine.setColorAt(0, QColor(255, 255, 255, 64));
        shine.setColorAt(1, Qt::transparent);
        p.setBrush(shine);
        p.drawEllipse(c, radius, radius);
    }
    const int s = compact ? 20 : 15;
    const QColor glyph = compact ? QColor(0, 0, 0, 217) : Color::accentContrastText();
    Icons::symbol(symbol(state), glyph).paint(&p, QRect((c - QPointF(s / 2.0, s / 2.0)).toPoint(), QSize(s, s)));
}

void TTSOverlayView::paintFull(QPainter& p, const QRectF& r)
{
    const DisplayState state = displayState(m_state);
    const QColor colour = stateColor(state);
    const QColor accent = Color::accent();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);

    // Shadows, then the dark translucent body with the state's glow and a top sheen.
    for (int i = 6; i > 0; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.adjusted(-i * 2, -i * 2 + 12, i * 2, i * 2 + 12), r.height() / 2 + i * 2, r.height() / 2 + i * 2);
        p.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    p.fillPath(capsule, QColor(20, 20, 24, 235));
    QRadialGradient glow(QPointF(r.left(), r.center().y()), 200);
    glow.setColorAt(0, withAlpha(colour, 0.08));
    glow.setColorAt(1, Qt::transparent);
    p.fillPath(capsule, glow);
    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.center().y()));
    sheen.setColorAt(0, QColor(255, 255, 255, 20));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 5));
    sheen.setColorAt(1, Qt::transparent);
    p.fillPath(capsule, sheen);
    // Border: an angular gradient of the state colour that turns with the shimmer.
    QConicalGradient border(r.center(), -m_shimmer * 360);
    const qreal stops[] = {0.6, 0.3, 0.1, 0.2, 0.5, 0.4, 0.6};
    for (int i = 0; i < 7; ++i)
        border.setColorAt(i / 6.0, withAlpha(colour, stops[i] * 0.8));
    p.setPen(QPen(QBrush(border), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule);

    // Icon (60 by 60 area at the leading edge), then the text column.
    const QPointF iconCentre(r.left() + 18 + 18, r.center().y());
    paintIcon(p, iconCentre, false);
    const qreal textLeft = r.left() + 18 + 36 + 14;
    const bool bar = progressFraction(m_state).has_value();
    const qreal lineY = bar ? r.center().y() - 5 : r.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(textLeft + 3, lineY), 3, 3);
    p.setPen(Theme::themeTextPrimary().lightness() < 128 ? QColor(240, 240, 240) : Theme::themeTextPrimary());
    p.setFont(Theme::font(12, QFont::DemiBold, Theme::FontDesign::Rounded));
    const QRectF textRect(textLeft + 12, lineY - 9, r.right() - 18 - 28 - 8 - (textLeft + 12), 18);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(statusText(m_state), Qt::ElideRight, int(textRect.width())));
    if (const auto fraction = progressFraction(m_state)) {
        const QRectF track(textLeft, lineY + 11, 80, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(track, 1.5, 1.5);
        QLinearGradient fill(track.topLeft(), track.topRight());
        fill.setColorAt(0, accent);
        fill.setColorAt(1, Color::gradientShifted(accent));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *fraction, 3), 1.5, 1.5);
    }

    // Stop button.
    const QRectF stop = stopButtonRect();
    const qreal hover = std::clamp(m_hoverAmount, 0.0, 1.0);
    if (hover > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(accent, 0.08 * hover));
        p.drawEllipse(stop);
    }
    const QColor rest = withAlpha(QColor(200, 200, 205), 0.6);
    const QColor hovered(240, 240, 240);
    const QColor glyph = QColor::fromRgbF(rest.redF() + (hovered.redF() - rest.redF()) * hover,
                                          rest.greenF() + (hovered.greenF() - rest.greenF()) * hover,
                                          rest.blueF() + (hovered.blueF() - rest.blueF()) * hover,
                                          rest.alphaF() + (hovered.alphaF() - rest.alphaF()) * hover);
    Icons::symbol(QStringLiteral("stop.fill"), glyph).paint(&p, stop.adjusted(8.5, 8.5, -8.5, -8.5).toRect());
}

void TTSOverlayView::paintCompact(QPainter& p, const QRectF& r)
{
    const QPointF c = r.center();
    for (int i = 5; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawEllipse(c + QPointF(0, 8), 32 + i * 1.5, 32 + i * 1.5);
    }
    p.setBrush(QColor(40, 40, 44, 230));
    p.drawEllipse(c, 32, 32);
    paintIcon(p, c, true);
}

#include "moc_TTSOverlayView.cpp"
