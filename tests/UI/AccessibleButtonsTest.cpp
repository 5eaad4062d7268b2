// The interface every button answers the accessibility bus with: its action is what a click
// does (and a menu button's opens its menu).

#include "UI/Kit/AccessibleButtons.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "TestSupport.h"

// Every kind of button does on its accessibility action what a click does: the click's signals
// come, the check follows, and a group keeps one checked.
TEST(AccessibleButtons, ACheckableButtonsActionIsAClick)
{
    AccessibleButtons::install();
    QWidget window;
    auto* group = new QButtonGroup(&window);
    QPushButton push(QStringLiteral("&Section"), &window);
    push.setCheckable(true);
    QCheckBox box(QStringLiteral("Auto-tag"), &window);
    QToolButton tool(&window);
    tool.setText(QStringLiteral("History"));
    tool.setCheckable(true);
    QPushButton plain(QStringLiteral("Save"), &window); // made checkable never: a Press
    QPushButton first(QStringLiteral("First"), &window), second(QStringLiteral("Second"), &window);
    for (QPushButton* b : {&first, &second}) {
        b->setCheckable(true);
        group->addButton(b);
    }
    first.setChecked(true);
    window.show();
    const struct {
        QAbstractButton* button;
        const char* name;
        bool checkedAfter;
    } cases[] = {{&plain, "Save", false}, {&push, "Section", true}, {&box, "Auto-tag", true}, {&tool, "History", true}, {&second, "Second", true}, {&second, "Second", true}, {&push, "Section", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        const auto counted = QObject::connect(c.button, &QAbstractButton::clicked, [&] { ++clicks; });
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(button->state().checkable, c.button->isCheckable());
        button->actionInterface()->doAction(button->actionInterface()->actionNames().first());
        EXPECT_TRUE(TestSupport::waitFor([&] { return clicks == 1; }, std::chrono::seconds(5))) << "no click came";
        EXPECT_EQ(c.button->isChecked(), c.checkedAfter);
        EXPECT_EQ(button->state().checked, c.checkedAfter);
        QObject::disconnect(counted);
    }
    EXPECT_FALSE(first.isChecked()) << "the group kept two checked";
    // A disabled button offers no action and takes none.
    box.setEnabled(false);
    QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(&box);
    EXPECT_FALSE(disabled->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    const bool before = box.isChecked();
    disabled->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    TestSupport::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(box.isChecked(), before);
}

// A button with a menu opens it on its action, as a click does.
TEST(AccessibleButtons, AMenuButtonsActionOpensItsMenu)
{
    AccessibleButtons::install();
    QWidget window;
    QPushButton button(QStringLiteral("More"), &window);
    QMenu menu;
    menu.addAction(QStringLiteral("Rename"));
    button.setMenu(&menu);
    window.show();
    QAccessibleInterface* more = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->state().hasPopup);
    ASSERT_TRUE(more->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    bool shown = false;
    QTimer::singleShot(0, &menu, [&] {
        TestSupport::waitFor([&] { return menu.isVisible(); });
        shown = menu.isVisible();
        menu.close();
    });
    more->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction()); // returns once it is closed
    EXPECT_TRUE(shown) << "the menu did not open";
}
