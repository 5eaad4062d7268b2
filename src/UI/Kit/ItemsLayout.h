#pragma once
// The common ground of the kit's own layouts: the items in the order they were added, owned
// and deleted with the layout, and a height that follows the width. A layout built on it says
// only how it places `m_items` in a rectangle.

#include <QLayout>
#include <QList>

class ItemsLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemsLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    bool hasHeightForWidth() const override { return true; }

protected:
    QList<QLayoutItem*> m_items;
};
