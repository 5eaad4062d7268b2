#include "UI/Meetings/MeetingWidgets.h"

#include "Base/Icons.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QButtonGroup>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

static void initMeetingIcons() { Q_INIT_RESOURCE(meetingicons); }
// The meeting screens' symbols are known from the start, whichever widget draws them first.
static const bool meetingIconsReady = (initMeetingIcons(), true);

namespace MeetingWidgets {
QColor accent() { return Color::accent(); }
QColor muted() { return ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.6); }
QColor red() { return QColor(0xFF, 0x45, 0x3A); }
QColor green() { return ScreenWidgets::green(); }
QColor orange() { return ScreenWidgets::orange(); }
QColor controlBackground() { return Theme::themeSurface(); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap)
{
    QLabel* l = ScreenWidgets::text(text, font, color, parent);
    l->setWordWrap(wrap);
    return l;
}

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    (void)meetingIconsReady;
    return ScreenWidgets::symbol(name, color, size, parent);
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout())
            clear(nested);
        delete item->widget();
        delete item;
    }
}
}

namespace {
/// A quarter-open arc turned by `angle`, the spinner's frame.
void paintArc(QPainter& p, const QRectF& r, int angle, const QColor& color)
{
    p.setRenderHint(QPainter::Antialiasing);
    QColor faint = color;
    faint.setAlphaF(0.25);
    const qreal w = std::max<qreal>(1.5, r.width() / 9);
    const QRectF inner = r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(faint, w));
    p.drawEllipse(inner);
    p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(inner, -angle * 16, 100 * 16);
}
}

// ---- MeetingButton --------------------------------------------------------------------------------

MeetingButton::MeetingButton(const QString& text, const QString& symbol, ButtonStyle style, QWidget* parent)
    : StyledButton(text, std::move(style), parent), m_symbol(symbol), m_idleText(text)
{
    setIconSize(QSize(14, 14));
    setFont(currentLook().font);
    setCursor(Qt::PointingHandCursor);
    refreshIcon();
}

void MeetingButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    refreshIcon();
}

void MeetingButton::setBusy(bool busy, const QString& busyText)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setText(busy && !busyText.isEmpty() ? busyText : m_idleText);
    if (busy && !m_timer)
        m_timer = startTimer(60);
    else if (!busy && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    refreshIcon();
    updateGeometry();
}

void MeetingButton::setCompact(bool compact)
{
    m_compact = compact;
    setFont(compact ? Theme::font(12, QFont::Medium) : currentLook().font);
    setIconSize(compact ? QSize(12, 12) : QSize(14, 14));
    updateGeometry();
    update();
}

void MeetingButton::setIconOnly(int side)
{
    m_iconOnly = side;
    setIconSize(QSize(16, 16));
    setFixedSize(side, side);
    update();
}

QSize MeetingButton::sizeHint() const
{
    if (m_iconOnly)
        return {m_iconOnly, m_iconOnly};
    if (!m_compact)
        return StyledButton::sizeHint();
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text()) + 24;
    if (!icon().isNull())
        w += iconSize().width() + (text().isEmpty() ? 0 : 5);
    return {w, fm.height() + 12};
}

void MeetingButton::paintEvent(QPaintEvent* event)
{
    if (!m_compact && !m_iconOnly) {
        StyledButton::paintEvent(event);
        return;
    }
    // The style's own colours and shape, in the smaller form.
    const ButtonLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_iconOnly ? 8 : 7, m_iconOnly ? 8 : 7);
    p.fillPath(shape, look.background);
    if (look.outlineWidth > 0 && look.outlineColor.alpha() > 0)
        p.strokePath(shape, QPen(look.outlineColor, look.outlineWidth));
    const QSize is = iconSize();
    const QFontMetrics fm(font());
    const int total = (icon().isNull() ? 0 : is.width()) + (text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + (icon().isNull() ? 0 : 5));
    int x = (width() - total) / 2;
    if (!icon().isNull()) {
        icon().paint(&p, QRect(QPoint(x, (height() - is.height()) / 2), is));
        x += is.width() + 5;
    }
    if (!text().isEmpty()) {
        p.setPen(look.textColor);
        p.setFont(font());
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

void MeetingButton::changeEvent(QEvent* event)
{
    StyledButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        refreshIcon();
}

void MeetingButton::timerEvent(QTimerEvent* event)
{
    // Only the spinner's own timer turns it: the button's other timers (the press that the
    // accessibility "Press" action and a keyboard activation animate) are the button's.
    if (event->timerId() != m_timer) {
        StyledButton::timerEvent(event);
        return;
    }
    m_angle = (m_angle + 30) % 360;
    refreshIcon();
}

void MeetingButton::refreshIcon()
{
    const QColor ink = currentLook().textColor;
    if (m_busy) {
        QPixmap pm(28, 28);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintArc(p, QRectF(2, 2, 24, 24), m_angle, ink);
        p.end();
        setIcon(QIcon(pm));
    } else if (!m_symbol.isEmpty()) {
        setIcon(Icons::symbol(m_symbol, ink));
    } else {
        setIcon(QIcon());
    }
}

// ---- MeetingNotice --------------------------------------------------------------------------------

MeetingNotice::MeetingNotice(QMargins margins, QWidget* parent, QColor tint) : QWidget(parent)
{
    const QColor colour = tint.isValid() ? tint : MeetingWidgets::red();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margins);
    auto* panel = new Card(this, ScreenWidgets::withAlpha(colour, 0.1), QColor(), 8);
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(12, 8, 8, 8);
    line->setSpacing(8);
    line->addWidget(MeetingWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), colour, 14, panel), 0, Qt::AlignTop);
    m_text = MeetingWidgets::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), panel, true);
    line->addWidget(m_text, 1);
    m_action = new QPushButton(panel);
    m_action->setObjectName(QStringLiteral("noticeAction"));
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        hide();
        if (auto act = m_onAction)
            act();
    });
    line->addWidget(m_action, 0, Qt::AlignVCenter);
    auto* dismiss = new SymbolButton(QStringLiteral("xmark"), [] { return Theme::themeTextSecondary(); }, 12, panel);
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        hide();
        emit dismissed();
    });
    line->addWidget(dismiss, 0, Qt::AlignTop);
    row->addWidget(panel);
    hide();
}

void MeetingNotice::showText(const QString& text, const QString& action, std::function<void()> onAction)
{
    m_text->setText(text);
    m_action->setText(action);
    m_action->setVisible(!action.isEmpty());
    m_onAction = std::move(onAction);
    show();
}

QString MeetingNotice::text() const { return isVisibleTo(parentWidget()) ? m_text->text() : QString(); }

// ---- MeetingGradientSymbol -------------------------------------------------------------------------------

MeetingGradientSymbol::MeetingGradientSymbol(const QString& name, int size, QWidget* parent) : QWidget(parent), m_name(name) { setFixedSize(size, size); }

void MeetingGradientSymbol::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor start = MeetingWidgets::accent();
    const QImage mask = Icons::symbol(m_name, Qt::black).pixmap(width(), height()).toImage();
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, Color::gradientShifted(start));
    QImage painted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QPainter ink(&painted);
    ink.fillRect(painted.rect(), gradient);
    ink.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    ink.drawImage(0, 0, mask);
    ink.end();
    p.drawImage(rect(), painted);
}

// ---- MeetingProgressBar -------------------------------------------------------------------------------

MeetingProgressBar::MeetingProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(6);
    setAccessibleName(QStringLiteral("Progress"));
}

void MeetingProgressBar::setValue(double value)
{
    m_value = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
    update();
}

void MeetingProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const qreal radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.25));
    if (m_value > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_value), r.height()), radius, radius);
        p.fillPath(fill, MeetingWidgets::accent());
    }
}

// ---- MeetingSegmentedControl -----------------------------------------------------------------------------

namespace {
/// One segment: its text, on the chosen segment's lighter plate when checked.
class MeetingSegment : public QAbstractButton {
public:
    MeetingSegment(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath chosen;
            chosen.addRoundedRect(QRectF(rect()), 5, 5);
            p.fillPath(chosen, Theme::themeInputBackground().lighter(150));
        }
        p.setPen(isChecked() ? Theme::themeTextPrimary() : Theme::themeTextSecondary());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};
}

MeetingSegmentedControl::MeetingSegmentedControl(const QStringList& segments, QWidget* parent) : QWidget(parent), m_segments(segments)
{
    setFont(Theme::font(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(segments.join(QStringLiteral(", ")));
    auto* group = new QButtonGroup(this); // one segment checked at a time; a checked one stays so
    for (int i = 0; i < segments.size(); ++i) {
        auto* segment = new MeetingSegment(segments[i], this);
        segment->setChecked(i == m_selected);
        group->addButton(segment);
        // Toggled, not clicked: the accessibility "Toggle" action checks a segment without a click.
        connect(segment, &QAbstractButton::toggled, this, [this, i](bool on) {
            if (on)
                setSelected(i);
        });
        m_buttons << segment;
    }
}

void MeetingSegmentedControl::setSelected(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_selected)
        return;
    m_selected = index;
    m_buttons[index]->setChecked(true);
    update();
    emit selectedChanged(index);
}

QSize MeetingSegmentedControl::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& s : m_segments)
        widest = std::max(widest, fm.horizontalAdvance(s));
    return {int(m_segments.size()) * (widest + 32) + 4, fm.height() + 12};
}

void MeetingSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Equal cells inside the track's two-pixel rim.
    const qreal w = (width() - 4.0) / std::max<qsizetype>(1, m_buttons.size());
    for (int i = 0; i < m_buttons.size(); ++i) {
        const int left = 2 + qRound(i * w);
        m_buttons[i]->setGeometry(left, 2, 2 + qRound((i + 1) * w) - left, std::max(0, height() - 4));
    }
}

void MeetingSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(track, MeetingWidgets::controlBackground());
}

// ---- MeetingRecordingIndicator ---------------------------------------------------------------------------

MeetingRecordingIndicator::MeetingRecordingIndicator(QWidget* parent) : QWidget(parent), m_pulse(new QVariantAnimation(this))
{
    setFixedSize(140, 140);
    m_pulse->setStartValue(0.85);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1000);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_pulse, &QVariantAnimation::currentLoopChanged, this, [this](int loop) {
        m_pulse->setDirection(loop % 2 ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    });
    m_pulse->start();
}

void MeetingRecordingIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(rect()).center();
    const qreal scale = m_pulse->currentValue().toReal();
    QColor red = MeetingWidgets::red();
    for (const auto& [diameter, alpha] : {std::pair{140.0, 0.2}, std::pair{120.0, 0.4}, std::pair{20.0, 1.0}}) {
        red.setAlphaF(alpha);
        p.setBrush(red);
        const qreal d = diameter >= 100 ? diameter * scale : diameter;
        p.drawEllipse(c, d / 2, d / 2);
    }
}

// ---- MeetingLevelMeter -----------------------------------------------------------------------------------

class MeetingLevelMeter::Bar : public QWidget {
public:
    explicit Bar(MeetingLevelMeter* meter) : QWidget(meter), m_meter(meter) { setFixedSize(8, 60); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(track, ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.25));
        const qreal h = height() * qreal(std::clamp(m_meter->level(), 0.0f, 1.0f));
        if (h > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(0, height() - h, width(), h), 2, 2);
            p.fillPath(fill, m_meter->fillColor());
        }
    }

private:
    MeetingLevelMeter* m_meter;
};

MeetingLevelMeter::MeetingLevelMeter(const QString& symbol, const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(MeetingWidgets::symbol(symbol, Theme::themeTextSecondary(), 16, this), 0, Qt::AlignHCenter);
    m_bar = new Bar(this);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_label = MeetingWidgets::label(label, Theme::font(11, QFont::Normal), MeetingWidgets::muted(), this);
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    setAccessibleName(label);
}

void MeetingLevelMeter::setLevel(float level)
{
    m_level = level;
    m_bar->update();
}

QColor MeetingLevelMeter::fillColor() const { return m_level > 0.7f ? MeetingWidgets::red() : MeetingWidgets::accent(); }

// ---- MeetingDropZone -------------------------------------------------------------------------------------

MeetingDropZone::MeetingDropZone(QWidget* parent) : QFrame(parent) { setAcceptDrops(true); }

void MeetingDropZone::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    update();
}

void MeetingDropZone::paintEvent(QPaintEvent*)
{
    if (!m_dragging)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, ScreenWidgets::withAlpha(MeetingWidgets::accent(), 0.05));
    QPen pen(MeetingWidgets::accent(), 2, Qt::CustomDashLine);
    pen.setDashPattern({5, 5}); // 10-point dashes at a width of 2
    p.strokePath(shape, pen);
}

void MeetingDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    emit hovering(true);
}

void MeetingDropZone::dragLeaveEvent(QDragLeaveEvent*) { emit hovering(false); }

void MeetingDropZone::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    emit hovering(false);
    emit dropped(event->mimeData());
}

#include "moc_MeetingWidgets.cpp"
