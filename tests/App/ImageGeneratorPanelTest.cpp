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
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "Base/Theme.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/Workspace.h"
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
    bool hidden = false;
    QObject::connect(&model, &ImageGeneratorViewModel::hideRequested, [&] { hidden = true; });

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
    EXPECT_EQ(inserted.size(), QSize(512, 512));
    EXPECT_TRUE(dismissed);
    EXPECT_TRUE(hidden); // no target app: the panel steps aside for the app behind it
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
