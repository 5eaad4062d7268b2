#include "UI/Kit/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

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
        if (!item->isEmpty())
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
    const QMargins m = contentsMargins();
    return QSize(int(std::max<qreal>(0, w - m_spacing)) + m.left() + m.right(), int(h) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    qreal w = 0, h = 0;
    for (const QSizeF& s : sizes()) {
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(w)) + m.left() + m.right(), int(std::ceil(h)) + m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return int(std::ceil(arrange(sizes(), width - m.left() - m.right(), m_spacing).size.height())) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    const QList<QSizeF> all = sizes();
    const Arrangement a = arrange(all, inner.width(), m_spacing);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(inner.topLeft() + a.offsets[i].toPoint(), all[i].toSize()));
}
