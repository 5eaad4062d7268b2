#include "UI/Kit/SymbolButton.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QPainter>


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
