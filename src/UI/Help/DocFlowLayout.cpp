#include "UI/Help/DocFlowLayout.h"

#include <QWidget>
#include <algorithm>

DocFlowLayout::Arrangement DocFlowLayout::arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing)
{
    Arrangement result;
    qreal x = 0, y = 0, lineHeight = 0, maxX = 0;
    for (const QSizeF& size : sizes) {
        if (x > 0 && x + size.width() > maxWidth) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        result.positions << QPointF(x, y);
        x += size.width() + spacing;
        maxX = std::max(maxX, x);
        lineHeight = std::max(lineHeight, size.height());
    }
    result.size = QSizeF(maxX, y + lineHeight);
    return result;
}

DocFlowLayout::DocFlowLayout(QWidget* parent, qreal spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

DocFlowLayout::~DocFlowLayout()
{
    qDeleteAll(m_items);
}

void DocFlowLayout::addItem(QLayoutItem* item)
{
    m_items << item;
}

QLayoutItem* DocFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> DocFlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : m_items)
        sizes << QSizeF(item->sizeHint());
    return sizes;
}

QSize DocFlowLayout::sizeHint() const
{
    // Without a width every item has a line of its own.
    return arrange(itemSizes(), 0, m_spacing).size.toSize();
}

QSize DocFlowLayout::minimumSize() const
{
    qreal width = 0;
    for (const QSizeF& size : itemSizes())
        width = std::max(width, size.width());
    return QSize(int(width), m_items.isEmpty() ? 0 : heightForWidth(int(width)));
}

int DocFlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(arrange(itemSizes(), width, m_spacing).size.height()));
}

void DocFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QSizeF> sizes = itemSizes();
    const Arrangement arrangement = arrange(sizes, rect.width(), m_spacing);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect((rect.topLeft() + arrangement.positions[i]).toPoint(), sizes[i].toSize()));
}

#include "moc_DocFlowLayout.cpp"
