// The wrapping layout of the documentation's example chips.

#include "UI/Help/DocFlowLayout.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

TEST(DocFlowLayout, ArrangeWrapsStrictlyAndKeepsTheFirstItemOfALine)
{
    struct Case {
        const char* name;
        QList<QSizeF> sizes;
        qreal maxWidth;
        QList<QPointF> positions;
        QSizeF size;
    };
    const QList<Case> cases = {
        {"two then one", {{60, 20}, {50, 30}, {40, 10}}, 130, {{0, 0}, {68, 0}, {0, 38}}, {126, 48}},
        {"no width: one per line", {{60, 20}, {50, 30}}, 0, {{0, 0}, {0, 28}}, {68, 58}},
        {"empty", {}, 130, {}, {0, 0}},
        {"over-wide item stays alone", {{20, 10}, {200, 10}, {20, 10}}, 100, {{0, 0}, {0, 18}, {0, 36}}, {208, 46}},
        {"ending exactly at the width stays", {{60, 10}, {62, 10}}, 130, {{0, 0}, {68, 0}}, {138, 10}},
        {"over-wide first item is not moved down", {{300, 10}}, 100, {{0, 0}}, {308, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrangement = DocFlowLayout::arrange(c.sizes, c.maxWidth, 8);
        EXPECT_EQ(arrangement.positions, c.positions);
        EXPECT_EQ(arrangement.size, c.size);
    }
}

TEST(DocFlowLayout, PlacesWidgetsAtTheArrangedPoints)
{
    QWidget host;
    auto* layout = new DocFlowLayout(&host, 8);
    QList<QWidget*> chips;
    for (int width : {60, 50, 40}) {
        auto* chip = new QWidget;
        chip->setFixedSize(width, 20);
        layout->addWidget(chip);
        chips << chip;
    }
    layout->setGeometry(QRect(10, 5, 130, 100));
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 5, 60, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(78, 5, 50, 20));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 33, 40, 20));
    EXPECT_EQ(layout->heightForWidth(130), 48);
    EXPECT_EQ(layout->heightForWidth(400), 20);
}
