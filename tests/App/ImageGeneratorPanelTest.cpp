// The image generator panel's screen: the empty state, the placeholder picture after Generate
// (the fake clock passes the wait), the disabled refine button, and a screenshot of each state.
// Its controller: one panel at a time near the top right corner, forgetting only its own panel
// when one closes. On the real X server: Insert pastes the picture into another app and the
// clipboard comes back afterwards.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "GtkFieldProcess.h"
#include "Base/Theme.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/Workspace.h"
#include "Base/WaylandWindowHide.h"
#include "UI/ImageGenerator/ImageGeneratorPanelController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "TextProcessing/ImageGeneratorViewModel.h"
#include "UI/ImageGenerator/ImageGeneratorPanelView.h"
#include "FakeClock.h"

#include "HeldXServer.h"

namespace {
QImage shoot(QWidget& view, const QString& name)
{
    view.adjustSize();
    const QImage image = view.grab().toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

int pixelsNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 12 && std::abs(c.green() - colour.green()) < 12 && std::abs(c.blue() - colour.blue()) < 12)
                ++n;
        }
    return n;
}
} // namespace

TEST(ImageGeneratorPanel, EmptyStateThenPlaceholder)
{
    FakeClock clock;
    ImageGeneratorViewModel model(&clock);
    model.prompt = "a red fox";
    ImageGeneratorPanelView view(&model);
    bool dismissed = false;
    QImage inserted;
    view.onDismiss = [&] { dismissed = true; };
    model.setPasteImage([&](const QImage& image) { inserted = image; });
    std::function<void()> onceAside;
    model.setStepAside([&](std::function<void()> then) { onceAside = std::move(then); });

    EXPECT_EQ(view.previewLabel()->text(), "Click Generate to create image");
    EXPECT_FALSE(view.refineButton()->isEnabled());
    EXPECT_FALSE(view.insertButton()->isEnabled());
    const QImage empty = shoot(view, "image-generator-empty");
    EXPECT_GT(pixelsNear(empty, Theme::themeBackground()), 1000);

    view.promptField()->clear();
    EXPECT_FALSE(view.generateButton()->isEnabled());
    view.promptField()->setText("a red fox");
    view.generateButton()->click();
    EXPECT_EQ(view.previewLabel()->text(), "Creating placeholder...");
    clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(model.generatedImage());
    EXPECT_TRUE(view.insertButton()->isEnabled());
    const QImage ready = shoot(view, "image-generator-placeholder");
    // The illustration placeholder's blue-green gradient is on screen.
    EXPECT_GT(pixelsNear(ready, QColor::fromRgbF(0.3f, 0.7f, 0.8f)), 50);

    view.insertButton()->click();
    EXPECT_TRUE(dismissed);
    // No target app: the panel steps aside for the app behind it, and the paste waits until it has.
    ASSERT_TRUE(onceAside);
    EXPECT_TRUE(inserted.isNull()) << "pasted before the panel stepped aside";
    onceAside();
    EXPECT_EQ(inserted.size(), QSize(512, 512));
}

TEST(ImageGeneratorPanel, InsertWithoutAPictureOrPastePath)
{
    FakeClock clock;
    ImageGeneratorViewModel model(&clock);
    model.prompt = "a red fox";
    EXPECT_FALSE(model.insertImage());
    EXPECT_EQ(model.errorMessage(), std::optional<QString>("No image to insert"));
    model.generate();
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(model.errorMessage()); // cleared when the generation started
    // Without a paste path nothing is reported as inserted.
    EXPECT_FALSE(model.insertImage());
}

TEST(ImageGeneratorPanelController, OnePanelAtATimeNearTheTopRight)
{
    auto& controller = ImageGeneratorPanelController::shared();
    controller.show("a red fox", std::nullopt);
    QPointer<QWidget> first = controller.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Image Generator");
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(controller.viewModel());
    EXPECT_EQ(controller.viewModel()->prompt, "a red fox");
    EXPECT_FALSE(controller.viewModel()->targetApp);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(first->pos(), ImageGeneratorPanelController::placement(available));

    // A second request replaces the first panel, model and all.
    Workspace::RunningApplication target;
    target.bundleIdentifier = "org.example.Editor";
    controller.show("a blue whale", target);
    QPointer<QWidget> second = controller.panel();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(controller.viewModel()->prompt, "a blue whale");
    EXPECT_EQ(controller.viewModel()->targetApp->bundleIdentifier, "org.example.Editor");
    EXPECT_TRUE(TestSupport::waitFor([&] { return first.isNull(); }));

    // The user closes it with the window's close button: forgotten.
    second->close();
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_EQ(controller.viewModel(), nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return second.isNull(); }));

    // close() forgets too; the header's close button goes through it.
    controller.show("a green frog", std::nullopt);
    QPointer<QWidget> third = controller.panel();
    auto* close = third->findChild<QPushButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return third.isNull(); }));
    controller.close(); // nothing open: nothing happens
}

TEST(ImageGeneratorPanelController, PlacementFromTheAvailableArea)
{
    EXPECT_EQ(ImageGeneratorPanelController::placement(QRect(0, 0, 1920, 1080)), QPoint(1480, 20));
    EXPECT_EQ(ImageGeneratorPanelController::placement(QRect(100, 30, 1280, 800)), QPoint(940, 50));
}

// Insert pastes the placeholder into the app that was dictated into, and what the user had on
// the clipboard comes back afterwards.
TEST(ImageGeneratorDesktop, InsertPastesIntoTheTargetAndRestoresTheClipboard)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const auto target = Workspace::shared().applicationForWindow(app.window());
    ASSERT_TRUE(target);
    const auto found = Workspace::shared().runningApplication(target->bundleIdentifier);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->processIdentifier, app.pid());

    QGuiApplication::clipboard()->setText("what the user copied");
    app.command("focus line");
    app.command("keys-clear");
    auto& controller = ImageGeneratorPanelController::shared();
    controller.show("a red fox", target);
    QPointer<QWidget> panel = controller.panel();
    ASSERT_TRUE(panel);
    // The panel takes the focus a moment later, above the other app.
    EXPECT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == QCoreApplication::applicationPid(); }));
    auto* view = panel->findChild<ImageGeneratorPanelView*>();
    ASSERT_NE(view, nullptr);
    view->generateButton()->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view->insertButton()->isEnabled(); }));
    view->insertButton()->click();

    // The picture goes on the clipboard (once the copy of what the user had there is read, off
    // the main thread), the panel is gone, the other app gets Ctrl+V.
    EXPECT_TRUE(TestSupport::waitFor([] {
        const QMimeData* onClipboard = QGuiApplication::clipboard()->mimeData();
        return onClipboard && onClipboard->hasFormat("image/png");
    }, std::chrono::seconds(10)));
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("Ctrl+V"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return QGuiApplication::clipboard()->text() == "what the user copied";
    }, std::chrono::seconds(10)));
    // The other app reads the clipboard from its owner over X; it may take a moment to see the
    // restored text.
    QString seen;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        seen = app.command("clipboard-get").value("text").toString();
        return seen == "what the user copied";
    }, std::chrono::seconds(10))) << seen.size();
}

// Insert without a target app: the panel steps aside for the app behind it, and the paste comes
// only once the panel has gone, so that its keys reach that app and not a panel still on screen.
// On Wayland (WaylandWindows.imageGenerator.*) the panel goes once its last frame has been
// answered: hidden while the compositor answered it, the app aborted. Again and again, each
// Insert right after the panel drew.
TEST(ImageGeneratorDesktop, InsertWithoutATargetPastesOnceThePanelHasGone)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    WaylandWindowHide::install(); // as the app does at its start (on Wayland only)
    /// Counts the paints of a widget.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    };
    auto& controller = ImageGeneratorPanelController::shared();
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        controller.show("a red fox", std::nullopt);
        QPointer<QWidget> panel = controller.panel();
        ASSERT_TRUE(panel);
        auto* view = panel->findChild<ImageGeneratorPanelView*>();
        ASSERT_NE(view, nullptr);
        int pastes = 0;
        bool panelOnScreen = false;
        controller.viewModel()->setPasteImage([&](const QImage& image) {
            EXPECT_EQ(image.size(), QSize(512, 512));
            ++pastes;
            panelOnScreen = panel && panel->isVisible();
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, std::chrono::seconds(30)));
        view->generateButton()->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return view->insertButton()->isEnabled(); }, std::chrono::seconds(10)));
        Paints paints;
        view->installEventFilter(&paints);
        view->update();
        ASSERT_TRUE(TestSupport::waitFor([&] { return paints.count > 0; }, std::chrono::seconds(30))) << "the panel does not draw";
        view->removeEventFilter(&paints);
        view->insertButton()->click();
        EXPECT_EQ(controller.panel(), nullptr);
        ASSERT_TRUE(TestSupport::waitFor([&] { return pastes > 0; }, std::chrono::seconds(10))) << "the picture was not pasted";
        EXPECT_FALSE(panelOnScreen) << "pasted while the panel was still on screen";
        EXPECT_TRUE(TestSupport::waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the app's event loop does
            return panel.isNull();
        }, std::chrono::seconds(10))) << "the panel was kept";
        EXPECT_EQ(pastes, 1);
    }
}

// Finding the app a picture request was dictated into, and Insert bringing it forward, are
// questions to the X server asked off the main thread: with another client holding the server,
// neither costs the main thread a wait, the app is found once the server answers, and the
// picture is pasted once the app was asked forward, not before. (The panel's own window is
// Qt's: making and closing it asks the server on this thread.)
TEST(ImageGeneratorDesktop, FindingAndBringingForwardTheTargetWhileTheXServerIsHeldCostTheMainThreadNoWait)
{
    using namespace std::chrono_literals;
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const auto target = workspace.applicationForWindow(app.window());
    ASSERT_TRUE(target);
    // Another app in front of the target.
    GtkFieldProcess other;
    QProcessEnvironment x11;
    x11.insert("GDK_BACKEND", "x11");
    const QString started = other.start(x11);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == other.pid(); }, 10s));

    std::optional<Workspace::RunningApplication> found;
    bool answered = false;
    HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
        workspace.askRunningApplication(target->bundleIdentifier, &workspace, Clock::shared(), 5s, [&](std::optional<Workspace::RunningApplication> app) {
            found = app;
            answered = true;
        });
        TestSupport::pump(100ms);
        EXPECT_FALSE(answered) << "answered while the server was held";
        EXPECT_FALSE(server.isReleased());
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "finding: the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered; }, 10s));
    ASSERT_TRUE(found) << "the target was not found";
    EXPECT_EQ(found->processIdentifier, app.pid());
    EXPECT_EQ(found->windowId, target->windowId);

    ImageGeneratorViewModel model;
    model.prompt = "a red fox";
    model.targetApp = found;
    int pastes = 0;
    model.setPasteImage([&](const QImage& image) {
        EXPECT_EQ(image.size(), QSize(512, 512));
        ++pastes;
    });
    model.generate();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model.generatedImage().has_value(); }, 10s));
    run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
        EXPECT_TRUE(model.insertImage(&workspace));
        TestSupport::pump(100ms);
        EXPECT_EQ(pastes, 0) << "pasted before the target was asked forward";
        EXPECT_FALSE(server.isReleased());
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "inserting: the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    EXPECT_TRUE(TestSupport::waitFor([&] { return pastes == 1; }, 10s)) << "the picture was not pasted";
    EXPECT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == app.pid(); }, 10s)) << "the target was not brought forward";
    TestSupport::pump(100ms);
    EXPECT_EQ(pastes, 1);
}
