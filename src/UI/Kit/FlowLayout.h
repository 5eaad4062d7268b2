#pragma once
// A layout that places its items at their ideal sizes left to right from the top-leading corner
// and starts a new row when an item would pass the width it is given (a row always takes at
// least one item); `spacing` separates neighbours in a row and consecutive rows, and a row is as
// tall as its tallest item. Tag badges and capability chips wrap with it.

#include "UI/Kit/ItemsLayout.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

class FlowLayout : public ItemsLayout {
public:
    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr) : ItemsLayout(parent), m_spacing(spacing) {}
    struct Arrangement {
        QList<QPointF> offsets;
        QSizeF size;
    };
    /// Offsets of children of the given sizes within width `width`.
    static Arrangement arrange(const QList<QSizeF>& sizes, qreal width, qreal spacing);

    /// All items on one row.
    QSize sizeHint() const override;
    /// The widest item: narrower than one row, the items wrap.
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> sizes() const;
    qreal m_spacing;
};
