#pragma once
// A layout that places its items left to right and wraps to a new line when the next item
// would pass the width. Items keep their ideal size; the first item of a line is never moved
// down, even when it is wider than the line. Both the size and the placement come from one
// pure pass, `arrange`.

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

class DocFlowLayout : public QLayout {
    Q_OBJECT
public:
    struct Arrangement {
        QList<QPointF> positions;
        QSizeF size;
    };
    /// One pass over the items' ideal sizes. `maxWidth` 0 means no width: one item per line.
    /// The width includes the spacing after the widest line's last item.
    static Arrangement arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing);

    explicit DocFlowLayout(QWidget* parent = nullptr, qreal spacing = 8);
    ~DocFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

    qreal flowSpacing() const { return m_spacing; }

private:
    QList<QSizeF> itemSizes() const;

    QList<QLayoutItem*> m_items;
    qreal m_spacing;
};
