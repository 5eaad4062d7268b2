#include "UI/Kit/ScreenWidgets.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace ScreenWidgets {

QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor green() { return Theme::themeSuccess(); }
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

ElidedLabel* elided(const QString& value, const QFont& font, const QColor& color, QWidget* parent, Qt::TextElideMode mode)
{
    auto* label = new ElidedLabel(mode, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setFullText(value);
    return label;
}

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("symbol:") + name);
    label->setPixmap(Icons::symbol(name, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QVBoxLayout* scrollingColumn(QWidget* screen, int margin, int spacing)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return column;
}

void inputLook(QWidget* input)
{
    QPalette pal = input->palette();
    pal.setColor(QPalette::Base, Theme::themeBackground());
    pal.setColor(QPalette::Text, Theme::themeTextPrimary());
    input->setPalette(pal);
    input->setFont(Theme::font(14, QFont::Normal));
}

QPainterPath fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = radius < 0 ? rect.height() / 2 : radius;
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    painter.fillPath(shape, fill);
    return shape;
}

void paintNotice(QPainter& painter, const QRect& rect, const QColor& tint)
{
    const QPainterPath shape = fillRounded(painter, QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, withAlpha(tint, 0.10));
    painter.setPen(QPen(withAlpha(tint, 0.30), 1));
    painter.drawPath(shape);
}

QLabel* keyCap(const QString& label, QWidget* parent)
{
    auto* cap = new QLabel(label, parent);
    QFont f = Theme::font(11, QFont::DemiBold);
    f.setStyleHint(QFont::Monospace);
    f.setFamily(QStringLiteral("monospace"));
    cap->setFont(f);
    cap->setAlignment(Qt::AlignCenter);
    cap->setContentsMargins(6, 2, 6, 2);
    cap->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; color: %3; }")
                           .arg(Theme::themeSurface().name(), Theme::themeBorder().name(), Theme::themeTextPrimary().name()));
    return cap;
}

QFrame* line(QWidget* parent)
{
    auto* l = new QFrame(parent);
    l->setFrameShape(QFrame::NoFrame);
    l->setFixedHeight(1);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, withAlpha(Theme::themeBorder(), 0.6));
    l->setPalette(pal);
    return l;
}

QFont tabTitleFont() { return Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded); }
}

Card::Card(QWidget* parent, QColor fill, QColor outline, qreal radius)
    : QFrame(parent), m_fill(fill.isValid() ? fill : Theme::themeSurface()), m_outline(outline), m_radius(radius)
{
}

void Card::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void Card::setOutline(const QColor& outline)
{
    m_outline = outline;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    p.fillPath(shape, m_fill);
    if (m_outline.isValid()) {
        p.setPen(QPen(m_outline, 1));
        p.drawPath(shape);
    }
}

ChoiceCard::ChoiceCard(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void ChoiceCard::setLook(const QColor& fill, const QColor& outline, qreal outlineWidth, qreal radius)
{
    m_fill = fill;
    m_outline = outline;
    m_width = outlineWidth;
    m_radius = radius;
    update();
}

void ChoiceCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal inset = m_width / 2 + 0.5;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    if (m_fill.isValid())
        p.fillPath(shape, m_fill);
    if (m_outline.isValid()) {
        p.setPen(QPen(m_outline, m_width));
        p.drawPath(shape);
    }
}

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + 16;
    return {textWidth + 40, std::max(22, fm.height() + 6)};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(width() - 38, (height() - 20) / 2.0, 36, 20);
    const QColor accent = Color::accent();
    // A switch that can't be used is drawn off, whatever value it keeps: what it would turn on
    // is not in effect.
    const bool on = isChecked() && isEnabled();
    p.setPen(Qt::NoPen);
    p.setBrush(on ? accent : ScreenWidgets::withAlpha(Theme::themeBorder(), 0.9));
    if (!isEnabled())
        p.setOpacity(0.5);
    p.drawRoundedRect(track, 10, 10);
    p.setBrush(Qt::white);
    const qreal x = on ? track.right() - 18 : track.left() + 2;
    p.drawEllipse(QRectF(x, track.top() + 2, 16, 16));
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(QRectF(0, 0, track.left() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Fractional advances are rounded up, so the whole text fits the width asked for.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 1;
    return {text + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("0000…0000")) + m.left() + m.right()),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width() - 2 * margin();
    QLabel::setText(fontMetrics().elidedText(m_full, m_mode, std::max(0, width)));
}

LayoutButton::LayoutButton(QWidget* parent) : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize LayoutButton::sizeHint() const { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }

QSize LayoutButton::minimumSizeHint() const { return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint(); }

#include "moc_ScreenWidgets.cpp"
