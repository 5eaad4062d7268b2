// The interface every button answers the accessibility bus with: its action is what a click
// does (and a menu button's opens its menu); and the hand-drawn rows, bar and stop overlays,
// which answer it with what their click does.

#include "Base/StopOverlayView.h"
#include "UI/Documents/DocumentScreens.h"
#include "UI/Kit/AccessibleButtons.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/Notes/NoteWidgets.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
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

namespace {
/// A stop overlay as the dictation and read-aloud overlays are: drawn from its owner's state.
class StopOnlyOverlay : public StopOverlayView {
public:
    using StopOverlayView::StopOverlayView;
    QRectF stopButtonRect() const override { return QRectF(4, 4, 20, 20); }

protected:
    bool isCompact() const override { return false; }
    bool hitsCompactButton(QPointF) const override { return false; }
};
}

// The widgets drawn by hand that act on a click are buttons over the bus whose Press does what
// the click does: a Library row opens its item, a section row selects its section, a stop overlay
// stops. Pressed, nothing runs before the event loop turns (the bus call returns first), and then
// once.
TEST(AccessibleButtons, HandDrawnRowsAndOverlaysArePressedAsTheyAreClicked)
{
    AccessibleButtons::install();
    QTemporaryDir projectsFolder;
    ProjectManager projects(projectsFolder.path());
    QWidget window;
    int opened = 0, tapped = 0, stopped = 0;
    LibraryFile file;
    file.url = QUrl::fromLocalFile(projectsFolder.filePath("standup.txt"));
    LibraryFileRow libraryRow(file, QStringLiteral("Standup notes"), false, projects, {.onOpen = [&] { ++opened; }}, &window);
    DocumentSection section;
    section.title = QStringLiteral("Chapter One");
    section.content = QStringLiteral("It begins.");
    SectionRow sectionRow(section, false, false, &window);
    QObject::connect(&sectionRow, &SectionRow::tapped, [&] { ++tapped; });
    StopOnlyOverlay overlay(&window);
    overlay.onStop = [&] { ++stopped; };
    StopOnlyOverlay idle(&window); // nothing to stop: no Press
    window.show();
    const struct {
        QWidget* widget;
        QString name;
        const int* count;
    } cases[] = {
        {&libraryRow, "Open Standup notes", &opened},
        {&sectionRow, "Select section: Chapter One", &tapped},
        {&overlay, "Stop", &stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* widget = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->role(), QAccessible::Button);
        EXPECT_EQ(widget->text(QAccessible::Name), c.name);
        ASSERT_NE(widget->actionInterface(), nullptr);
        ASSERT_EQ(widget->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        widget->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(*c.count, 0) << "ran inside the bus call";
        EXPECT_TRUE(TestSupport::waitFor([&] { return *c.count == 1; }, std::chrono::seconds(5))) << "the press did nothing";
        TestSupport::pump(std::chrono::milliseconds(50));
        EXPECT_EQ(*c.count, 1);
    }
    QAccessibleInterface* nothing = QAccessible::queryAccessibleInterface(&idle);
    ASSERT_NE(nothing, nullptr);
    EXPECT_FALSE(nothing->actionInterface() && nothing->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // A disabled row takes no press.
    libraryRow.setEnabled(false);
    QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(&libraryRow);
    EXPECT_FALSE(disabled->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    disabled->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    TestSupport::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(opened, 1);
}

// A note's playback bar is a slider over the bus: its value is the position, a value set there
// seeks as a press at that place of the bar does, and Increase and Decrease move it a tenth.
TEST(AccessibleButtons, ThePlaybackBarIsASliderThatSeeks)
{
    AccessibleButtons::install();
    PlaybackBar bar;
    bar.resize(300, 12);
    QList<double> seeks;
    QObject::connect(&bar, &PlaybackBar::scrubbed, [&](double x, double width) {
        seeks << x / width;
        bar.setProgress(x / width); // as the note's player reports back
    });
    bar.setProgress(0.25);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    value->setCurrentValue(0.5);
    slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    value->setCurrentValue(4.0); // past the end: the end
    ASSERT_EQ(seeks.size(), 4);
    EXPECT_DOUBLE_EQ(seeks[0], 0.5);
    EXPECT_DOUBLE_EQ(seeks[1], 0.6);
    EXPECT_DOUBLE_EQ(seeks[2], 0.5);
    EXPECT_DOUBLE_EQ(seeks[3], 1.0);
}
