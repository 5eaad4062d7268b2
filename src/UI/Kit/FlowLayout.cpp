#include "UI/Kit/FlowLayout.h"

#include <algorithm>
#include <cmath>

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSizeF>& sizes, qreal width, qreal spacing)
{
    Arrangement out;
    qreal x = 0, y = 0, lineHeight = 0;
    for (const QSizeF& s : sizes) {
        if (x > 0 && x + s.width() > width) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        out.offsets.append(QPointF(x, y));
        lineHeight = std::max(lineHeight, s.height());
        x += s.width() + spacing;
    }
    out.size = QSizeF(width, y + lineHeight);
    return out;
}

QList<QSizeF> FlowLayout::sizes() const
{
    QList<QSizeF> out;
    for (QLayoutItem* item : m_items)
        out.append(item->sizeHint());
    return out;
}

QSize FlowLayout::sizeHint() const
{
    qreal w = 0, h = 0;
    for (const QSizeF& s : sizes()) {
        w += s.width() + m_spacing;
        h = std::max(h, s.height());
    }
    return QSize(int(w), int(h));
}

int FlowLayout::heightForWidth(int width) const { return int(std::ceil(arrange(sizes(), width, m_spacing).size.height())); }

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QSizeF> all = sizes();
    const Arrangement a = arrange(all, rect.width(), m_spacing);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect(rect.topLeft() + a.offsets[i].toPoint(), all[i].toSize()));
}

QSize FlowLayout::minimumSize() const
{
    qreal w = 0, h = 0;
    for (const QSizeF& s : sizes()) {
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}
