// The image generator panel's screen: the empty state, the placeholder picture after Generate
// (the fake clock passes the wait), the disabled refine button, and a screenshot of each state.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "App/Base/Theme.h"
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "TextProcessing/ImageGeneratorViewModel.h"
#include "UI/ImageGenerator/ImageGeneratorPanelView.h"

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
    view.onInsert = [&](const QImage& image) { inserted = image; };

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
}
