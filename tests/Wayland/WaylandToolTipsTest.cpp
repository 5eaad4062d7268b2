// The toolkit's tooltips on the desktop's compositor, with this process a Wayland client: the
// toolkit still decides when a tooltip shows, what it says and when it goes, and a window of the
// app's shows it and goes once its last frame has been answered (hidden at once, the app could
// abort in libwayland).

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "Base/WaylandToolTips.h"
#include "Base/WaylandWindowHide.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

namespace {
/// The toolkit's tooltip label that shows now, if one does.
QWidget* toolkitTip()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (WaylandToolTips::isToolkitTip(top) && top->isVisible())
            return top;
    return nullptr;
}

/// The app's windows of tooltips on screen.
int tooltipsOnScreen()
{
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowType() == Qt::ToolTip && top->windowHandle() && top->windowHandle()->isVisible())
            ++shown;
    return shown;
}

bool samePicture(QWidget* a, QWidget* b)
{
    return a->grab().toImage().convertToFormat(QImage::Format_RGB32) == b->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class WaylandTooltips : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            GTEST_SKIP() << "the tooltips are this process's: runs as a Wayland client (WaylandTooltips.*)";
        WaylandWindowHide::install(); // as the app does at its start
        window.setWindowTitle(QStringLiteral("Quorvel tooltip window"));
        target = new QPushButton(QStringLiteral("Target"), &window);
        (new QVBoxLayout(&window))->addWidget(target);
        window.show();
        // A tooltip goes when a window is activated: shown once this one has been.
        ASSERT_TRUE(TestSupport::waitFor([&] { return window.windowHandle()->isExposed() && QGuiApplication::focusWindow() == window.windowHandle(); },
                                         std::chrono::seconds(30)))
            << "the window did not show with the focus";
    }

    /// What the toolkit does once the pointer has rested on the target.
    void hover()
    {
        const QPoint at = target->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &help);
    }

    /// The window showing the toolkit's tooltip, once it is on screen.
    QWidget* shownTip()
    {
        QWidget* standIn = nullptr;
        TestSupport::waitFor([&] {
            QWidget* label = toolkitTip();
            standIn = label ? WaylandToolTips::standInFor(label) : nullptr;
            return standIn && standIn->windowHandle() && standIn->windowHandle()->isExposed();
        }, std::chrono::seconds(20));
        return standIn;
    }

    QWidget window;
    QPushButton* target = nullptr;
};
} // namespace

// Shown where the toolkit puts its label, looking as it does, without the focus; the label itself
// never goes on screen. A new text is followed: the window takes the label's new size and picture.
TEST_F(WaylandTooltips, ShowInTheToolkitsPlaceAndFollowIt)
{
    QWindow* focused = QGuiApplication::focusWindow();
    target->setToolTip(QStringLiteral("Copies the note"));
    hover();
    QWidget* label = toolkitTip();
    ASSERT_NE(label, nullptr) << "the toolkit shows no tooltip";
    QWidget* standIn = shownTip();
    ASSERT_NE(standIn, nullptr) << "no window shows the tooltip";
    EXPECT_TRUE(!label->windowHandle() || !label->windowHandle()->isVisible()) << "the toolkit's label went on screen";
    EXPECT_EQ(tooltipsOnScreen(), 1);
    EXPECT_EQ(standIn->geometry(), label->geometry());
    EXPECT_TRUE(samePicture(standIn, label)) << "the tooltip does not look like the toolkit's";
    EXPECT_EQ(QGuiApplication::focusWindow(), focused) << "the tooltip took the focus";
    EXPECT_TRUE(window.isActiveWindow());

    const QRect before = standIn->geometry();
    target->setToolTip(QStringLiteral("Copies the note with its title, its tags and every attachment"));
    hover();
    EXPECT_EQ(toolkitTip(), label) << "the toolkit shows a new label instead of saying more in the same";
    ASSERT_TRUE(TestSupport::waitFor([&] { return standIn->geometry() == label->geometry() && samePicture(standIn, label); }, std::chrono::seconds(10)))
        << "the tooltip stays as it was";
    EXPECT_GT(standIn->width(), before.width());
    EXPECT_EQ(WaylandToolTips::standInFor(label), standIn);
    EXPECT_EQ(tooltipsOnScreen(), 1);
}

// Goes each way the toolkit's tooltip goes, once the toolkit hid its label; a tooltip shown again
// right after the last one went shows.
TEST_F(WaylandTooltips, GoTheWaysTheToolkitsGo)
{
    target->setToolTip(QStringLiteral("Starts a recording"));
    const QPointF at = target->rect().center();
    const QPointF global = target->mapToGlobal(at);
    struct Way {
        const char* name;
        std::function<void()> go;
    };
    const std::vector<Way> ways = {
        {"a click", [&] {
             QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(target, &press);
             QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(target, &release);
         }},
        {"the pointer leaving", [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(target, &leave);
         }},
        {"a wheel turn", [&] {
             QWheelEvent wheel(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(target, &wheel);
         }},
        {"its time out", [&] { QToolTip::showText(global.toPoint(), QStringLiteral("Gone soon"), target, QRect(), 300); }},
        {"its window going", [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(&window, &deactivate);
         }},
    };
    for (const Way& way : ways) {
        hover();
        QPointer<QWidget> standIn = shownTip();
        ASSERT_TRUE(standIn) << way.name << ": no window shows the tooltip";
        way.go();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !toolkitTip(); }, std::chrono::seconds(10))) << way.name << ": the toolkit keeps its tooltip";
        EXPECT_TRUE(TestSupport::waitFor([&] { return !standIn; }, std::chrono::seconds(10))) << way.name << ": the tooltip stays on screen";
        EXPECT_EQ(tooltipsOnScreen(), 0) << way.name;
    }

    // Gone at a click, and at once asked for again (the pointer rests on the next widget).
    hover();
    QPointer<QWidget> first = shownTip();
    ASSERT_TRUE(first);
    ways[0].go();
    target->setToolTip(QStringLiteral("Stops the recording"));
    hover();
    QWidget* again = shownTip();
    ASSERT_NE(again, nullptr) << "the tooltip asked for again does not show";
    EXPECT_NE(again, first.data());
    EXPECT_TRUE(TestSupport::waitFor([&] { return !first && tooltipsOnScreen() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(samePicture(again, toolkitTip()));
}
