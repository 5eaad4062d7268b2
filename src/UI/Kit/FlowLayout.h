#pragma once
// A layout that places its items left to right at their ideal sizes and starts a new line when
// the next item would pass the width; lines stand `spacing` apart and are aligned at their tops.
// It needs no more width than its widest item.

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr) : QLayout(parent), m_spacing(spacing) {}
    ~FlowLayout() override;
    struct Arrangement {
        QList<QPointF> offsets;
        QSizeF size;
    };
    /// Offsets of children of the given sizes within width `width` (0: one child per line).
    static Arrangement arrange(const QList<QSizeF>& sizes, qreal width, qreal spacing);

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    /// All items on one line.
    QSize sizeHint() const override;
    /// The widest item and the tallest.
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> sizes() const;
    QList<QLayoutItem*> m_items;
    qreal m_spacing;
};
