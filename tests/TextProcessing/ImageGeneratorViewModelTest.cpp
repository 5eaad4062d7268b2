// The image generator's model: an empty prompt is refused, and generating draws a placeholder in
// the chosen style after the fake clock passes 0.3 s, saying that no generator is available.

#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "TextProcessing/ImageGeneratorViewModel.h"
#include "FakeClock.h"

TEST(ImageGenerator, PlaceholderInTheChosenStyle)
{
    FakeClock clock;
    ImageGeneratorViewModel model(&clock);
    EXPECT_EQ(model.generationProgress(), "Ready");
    model.generate();
    EXPECT_EQ(model.errorMessage(), std::optional<QString>("Please enter a prompt"));
    EXPECT_FALSE(model.isGenerating());

    model.prompt = "   "; // blanks are a prompt
    model.selectedStyle = ImageStyle::realistic;
    model.generate();
    EXPECT_TRUE(model.isGenerating());
    EXPECT_FALSE(model.errorMessage());
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_FALSE(model.generatedImage());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(model.generatedImage());
    EXPECT_FALSE(model.isGenerating());
    EXPECT_EQ(model.generationProgress(), "Placeholder ready (image generation unavailable)");
    EXPECT_EQ(model.generatedImage()->size(), QSize(512, 512));
    EXPECT_FALSE(ImageGeneratorViewModel::playgroundAvailable());
}

TEST(ImageGenerator, PlaceholderColoursPerStyle)
{
    struct Case {
        ImageStyle style;
        QColor bottomLeft, topRight;
    };
    const Case cases[] = {
        {ImageStyle::animation, QColor::fromRgbF(0.4f, 0.2f, 0.8f), QColor::fromRgbF(0.8f, 0.3f, 0.6f)},
        {ImageStyle::illustration, QColor::fromRgbF(0.2f, 0.6f, 0.9f), QColor::fromRgbF(0.4f, 0.8f, 0.7f)},
        {ImageStyle::sketch, QColor::fromRgbF(0.95f, 0.95f, 0.95f), QColor::fromRgbF(0.85f, 0.85f, 0.85f)},
        {ImageStyle::realistic, QColor::fromRgbF(0.1f, 0.1f, 0.2f), QColor::fromRgbF(0.2f, 0.3f, 0.4f)},
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    for (const Case& c : cases) {
        const QImage image = ImageGeneratorViewModel::drawPlaceholder("a cat", c.style);
        EXPECT_TRUE(near(image.pixelColor(1, 510), c.bottomLeft)) << ImageStyles::rawValue(c.style).toStdString();
        EXPECT_TRUE(near(image.pixelColor(510, 1), c.topRight)) << ImageStyles::rawValue(c.style).toStdString();
    }
    EXPECT_EQ(ImageStyles::fromRawValue("Sketch"), ImageStyle::sketch);
    EXPECT_FALSE(ImageStyles::fromRawValue("sketch"));
}
