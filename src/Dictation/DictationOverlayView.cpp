#include "Dictation/DictationOverlayView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/JsonCodec.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

DictationOverlayView::Engine DictationOverlayView::selectedEngine(const QString& id)
{
    if (id.startsWith(QLatin1String("nemotron-")))
        return Engine::nemotron;
    if (id.startsWith(QLatin1String("parakeet-")))
        return Engine::parakeet;
    return Engine::whisper;
}

const DictationOverlayView::EngineState& DictationOverlayView::engineState(const State& s)
{
    switch (selectedEngine(s.selectedSTTModel)) {
    case Engine::nemotron: return s.nemotron;
    case Engine::parakeet: return s.parakeet;
    case Engine::whisper: break;
    }
    return s.whisper;
}

bool DictationOverlayView::isModelLoading(const State& s)
{
    const EngineState& e = engineState(s);
    if (selectedEngine(s.selectedSTTModel) == Engine::whisper)
        return (e.isDownloading || (e.loadingProgress > 0 && e.loadingProgress < 1)) && !e.isTranscribing;
    return !e.isLoaded && e.loadingProgress > 0;
}

bool DictationOverlayView::isEngineTranscribing(const State& s) { return engineState(s).isTranscribing; }

QString DictationOverlayView::statusText(const State& s)
{
    if (isModelLoading(s)) {
        const EngineState& e = engineState(s);
        if (!e.loadingStatus.isEmpty())
            return e.loadingStatus;
        const double percent = e.loadingProgress * 100.0;
        const qint64 whole = std::isfinite(percent) ? qint64(std::trunc(percent)) : 0;
        return QStringLiteral("Loading speech model %1%").arg(whole);
    }
    if (isEngineTranscribing(s))
        return QStringLiteral("Transcribing...");
    switch (s.phase) {
    case Phase::idle: return QStringLiteral("Ready");
    case Phase::listening:
        if (s.processingStatus && s.processingStatus->startsWith(QLatin1String("Preparing")))
            return QStringLiteral("Listening · ") + *s.processingStatus;
        return QStringLiteral("Listening...");
    case Phase::processing:
        if (s.processingStatus && !s.processingStatus->isEmpty())
            return *s.processingStatus;
        return QStringLiteral("Processing...");
    case Phase::error:
        return s.errorMessage.size() > 30 ? s.errorMessage.left(30) + QStringLiteral("...") : s.errorMessage;
    }
    return {};
}

QString DictationOverlayView::transcriptTail(const QString& transcript) { return transcript.right(40); }

double DictationOverlayView::barHeight(int i, int n, double t, float level)
{
    const double wave = std::sin(9.0 * t + 1.3 * i);
    const double a = double(level) / 40.0;
    const double amplitude = a >= 0.08 ? 18.0 * std::min(a, 1.0) : 1.44;
    const double weight = 1.0 - 0.8 * std::fabs(i - (n - 1) / 2.0) / n;
    return std::max(3.0, (0.5 + 0.25 * (wave + 1.0)) * amplitude * weight);
}

QString DictationOverlayView::compactIcon(const State& s)
{
    if (isModelLoading(s))
        return QStringLiteral("arrow.down.circle");
    if (s.phase == Phase::listening)
        return QStringLiteral("mic.fill");
    if (isEngineTranscribing(s))
        return QStringLiteral("waveform");
    if (s.phase == Phase::processing)
        return QStringLiteral("ellipsis");
    return QStringLiteral("mic");
}

DictationOverlayView::DictationOverlayView(QWidget* parent) : StateOverlayView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1800);
    m_pulse->setEasingCurve(QEasingCurve::OutCubic);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pulsePhase = v.toReal();
        update();
    });
    m_appearAnimation = new QVariantAnimation(this);
    m_appearAnimation->setStartValue(0.0);
    m_appearAnimation->setEndValue(1.0);
    m_appearAnimation->setDuration(400);
    m_appearAnimation->setEasingCurve(QEasingCurve::OutBack);
    connect(m_appearAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_appear = v.toReal();
        update();
    });
    m_barsTimer = new QTimer(this);
    m_barsTimer->setInterval(33);
    connect(m_barsTimer, &QTimer::timeout, this, [this] {
        if (m_state.phase == Phase::listening && !m_state.compactOverlay)
            update();
    });
}

QSize DictationOverlayView::sizeHint() const { return m_state.compactOverlay ? QSize(120, 120) : QSize(440, 130); }

void DictationOverlayView::showEvent(QShowEvent*)
{
    if (m_appear < 1 && m_appearAnimation->state() != QAbstractAnimation::Running)
        m_appearAnimation->start();
    if (m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    m_barsTimer->start();
}

QRectF DictationOverlayView::lookRect() const
{
    const QSizeF size = m_state.compactOverlay ? QSizeF(80, 80) : QSizeF(300, 44);
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

QRectF DictationOverlayView::stopButtonRect() const
{
    const QRectF r = lookRect();
    return QRectF(r.right() - 14 - 22, r.center().y() - 11, 22, 22);
}


void DictationOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = lookRect();
    const qreal scale = 0.9 + 0.1 * m_appear;
    p.setOpacity(std::clamp(m_appear, 0.0, 1.0));
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    if (m_state.compactOverlay)
        paintCompact(p, r);
    else
        paintPill(p, r);
}

void DictationOverlayView::paintPill(QPainter& p, const QRectF& r)
{
    // Shadow, capsule and outline.
    for (int i = 12; i > 0; i -= 3) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 6).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), r.height() / 2 + i / 2.0, r.height() / 2 + i / 2.0);
        p.fillPath(shadow, QColor(0, 0, 0, 18));
    }
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, Qt::black);
    p.strokePath(capsule, QPen(QColor(255, 255, 255, 31), 0.5));

    const bool loading = isModelLoading(m_state);
    qreal x = r.left() + 14;
    // Status dot.
    const bool active = m_state.phase == Phase::listening || m_state.phase == Phase::processing;
    QColor dot = m_state.phase == Phase::error ? QColor(0xFF, 0x45, 0x3A) : QColor(Qt::white);
    dot.setAlphaF(active ? 1.0f : 0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(x, r.center().y() - 3.5, 7, 7));
    x += 7 + 12;
    // Level bars.
    if (m_state.phase == Phase::listening && !loading) {
        const double t = JsonCodec::referenceSeconds(QDateTime::currentDateTimeUtc());
        const int n = 7;
        const qreal total = n * 2.5 + (n - 1) * 2.5;
        qreal bx = x + (40 - total) / 2;
        p.setBrush(Qt::white);
        for (int i = 0; i < n; ++i) {
            const qreal h = std::min(18.0, barHeight(i, n, t, m_state.audioLevel));
            p.drawRoundedRect(QRectF(bx, r.center().y() - h / 2, 2.5, h), 1.25, 1.25);
            bx += 5;
        }
        x += 40 + 12;
    }
    // Text column.
    const qreal textRight = stopButtonRect().left() - 4;
    QFont status = Theme::font(12, QFont::Medium);
    p.setFont(status);
    p.setPen(Qt::white);
    const QString statusLine = QFontMetrics(status).elidedText(statusText(m_state), Qt::ElideRight, int(textRight - x));
    const bool secondLine = loading || !m_state.currentTranscript.isEmpty();
    const qreal firstY = secondLine ? r.center().y() - 15 : r.center().y() - 8;
    p.drawText(QRectF(x, firstY, textRight - x, 16), Qt::AlignLeft | Qt::AlignVCenter, statusLine);
    if (loading) {
        const QRectF track(x, firstY + 20, 90, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(track, 2, 2);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(track.left(), track.top(), 90 * std::clamp(engineState(m_state).loadingProgress, 0.0, 1.0), 4), 2, 2);
    } else if (!m_state.currentTranscript.isEmpty()) {
        QFont small = Theme::font(11, QFont::Normal);
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 153));
        const QString tail = QFontMetrics(small).elidedText(transcriptTail(m_state.currentTranscript), Qt::ElideLeft, int(textRight - x));
        p.drawText(QRectF(x, firstY + 17, textRight - x, 14), Qt::AlignLeft | Qt::AlignVCenter, tail);
    }
    // Close button.
    const QRectF close = stopButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, isHoveringStop() ? 46 : 0));
    p.drawEllipse(close);
    p.setPen(QPen(QColor(255, 255, 255, isHoveringStop() ? 255 : 153), 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = close.center();
    p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
    p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
}

void DictationOverlayView::paintCompact(QPainter& p, const QRectF& r)
{
    const QColor accent = Color::accent();
    const QColor base = m_state.agentMode ? Color::gradientShifted(accent) : accent;
    const QPointF c = r.center();
    const bool loading = isModelLoading(m_state);
    const bool transcribing = isEngineTranscribing(m_state);
    QLinearGradient gradient(c.x() - 26, c.y(), c.x() + 26, c.y());
    gradient.setColorAt(0, accent);
    gradient.setColorAt(1, Color::gradientShifted(accent));

    // Background circle with shadow.
    for (int i = 15; i > 0; i -= 3) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawEllipse(c + QPointF(0, 8), 32 + i / 2.0, 32 + i / 2.0);
    }
    p.setBrush(QColor(40, 40, 44, 230));
    p.drawEllipse(c, 32, 32);

    auto arc = [&](qreal diameter, qreal fraction, qreal width, qreal startDegrees) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter);
        p.drawArc(box, int((90 - startDegrees) * 16), int(-fraction * 360 * 16));
    };
    if (m_state.phase == Phase::listening && !loading) {
        for (int i = 0; i < 2; ++i) {
            QColor ring = accent;
            ring.setAlphaF(float((0.3 - 0.1 * i) * (1.0 - m_pulsePhase)));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ring, 2));
            const qreal d = (56 + 12 * i) * (1 + 0.2 * m_pulsePhase);
            p.drawEllipse(c, d / 2, d / 2);
        }
    }
    if (loading)
        arc(52, std::clamp(engineState(m_state).loadingProgress, 0.0, 1.0), 3, 0);
    if (transcribing && !loading) {
        const auto& w = m_state.whisper;
        if (selectedEngine(m_state.selectedSTTModel) == Engine::whisper && w.transcriptionProgress > 0)
            arc(52, std::clamp(w.transcriptionProgress, 0.0, 1.0), 3, 0);
        else
            arc(52, 0.25, 2.5, m_pulsePhase * 360);
    }
    if (m_state.phase == Phase::processing && !loading && !transcribing)
        arc(52, 0.25, 2.5, m_pulsePhase * 360);

    // Disk.
    QRadialGradient disk(c, 24);
    disk.setColorAt(0, base);
    QColor outer = base;
    outer.setAlphaF(0.8f);
    disk.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(disk);
    p.drawEllipse(c, 24, 24);
    // Mode badge at the bottom-right of the disk's area.
    QColor badge = base;
    badge.setAlphaF(0.9f);
    p.setBrush(badge);
    const QPointF badgeCentre = c + QPointF(24 - 9 + 4, 24 - 9 + 4);
    p.drawEllipse(badgeCentre, 9, 9);
    Icons::symbol(m_state.agentMode ? QStringLiteral("brain") : QStringLiteral("bolt.fill"), Qt::white)
        .paint(&p, QRect((badgeCentre - QPointF(5, 5)).toPoint(), QSize(10, 10)));
    // Centre icon.
    Icons::symbol(compactIcon(m_state), Qt::white).paint(&p, QRect((c - QPointF(10, 10)).toPoint(), QSize(20, 20)));
}

#include "moc_DictationOverlayView.cpp"
