#include "UI/Kit/SymbolWidgets.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QPainter>
#include <QPainterPath>

// ---- SymbolButton --------------------------------------------------------------------------------

SymbolButton::SymbolButton(const QString& symbol, ColorSource color, int size, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(std::move(color)), m_size(size)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(symbol);
}

void SymbolButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolButton::setColor(ColorSource color)
{
    m_color = std::move(color);
    update();
}

QSize SymbolButton::sizeHint() const
{
    if (text().isEmpty())
        return {m_size + 6, m_size + 6};
    const QFontMetrics fm(font());
    return {m_size + 6 + fm.horizontalAdvance(text()) + 6, std::max(m_size, fm.height()) + 6};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = m_color ? m_color() : Theme::themeTextSecondary();
    if (!isEnabled())
        ink.setAlphaF(ink.alphaF() * 0.4);
    else if (isDown())
        ink = ink.darker(130);
    const QPixmap icon = Icons::symbol(m_symbol, ink).pixmap(m_size, m_size);
    const int y = (height() - m_size) / 2;
    p.drawPixmap(3, y, icon);
    if (!text().isEmpty()) {
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRect(m_size + 9, 0, width() - m_size - 9, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

// ---- CapsuleChip ---------------------------------------------------------------------------------

CapsuleChip::CapsuleChip(const QString& text, const QFont& font, ColorSource ink, ColorSource fill, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), m_ink(std::move(ink)), m_fill(std::move(fill)), m_padding(padding)
{
    setText(text);
    setFont(font);
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
}

QSize CapsuleChip::sizeHint() const
{
    const QFontMetrics fm(font());
    const int symbol = m_symbol.isEmpty() ? 0 : fm.height() + 4;
    return {m_padding.left() + symbol + fm.horizontalAdvance(text()) + m_padding.right() + 1, m_padding.top() + fm.height() + m_padding.bottom()};
}

void CapsuleChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fill = m_fill();
    if (isDown())
        fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.8));
    p.fillPath(capsule, fill);
    const QColor ink = m_ink();
    int x = m_padding.left();
    const QFontMetrics fm(font());
    if (!m_symbol.isEmpty()) {
        const int s = fm.height();
        p.drawPixmap(x, (height() - s) / 2, Icons::symbol(m_symbol, ink).pixmap(s, s));
        x += s + 4;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- CapsuleBox ------------------------------------------------------------------------------------

CapsuleBox::CapsuleBox(ColorSource fill, QWidget* parent, qreal radius) : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}

void CapsuleBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ScreenWidgets::fillRounded(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_fill());
}

// ---- Spinner ---------------------------------------------------------------------------------------

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) { setFixedSize(size, size); }

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::themeTextSecondary(), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    if (!m_timer)
        m_timer = startTimer(50);
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent*)
{
    m_angle = (m_angle + 30) % 360;
    update();
}

#include "moc_SymbolWidgets.cpp"
