// Spoken emoji and picture requests: which texts are requests (only an explicit one that opens a
// sentence), the cut of the request sentence, the emoji table, the per-app gates, and what is
// reported when the paste, the picker or the image panel is not there; the placeholder picture a
// direct picture request pastes.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/TextProcessingSettings.h"

namespace {

using Service = CreativeMediaService;
using Kind = Service::Action::Kind;

/// Records what the service asked the app to do.
struct RecordingCommands : Service::Commands {
    QStringList pasted;
    QStringList pickerDescriptions;
    bool pasteWorks = true;
    bool hasPicker = false;
    bool pasteText(const QString& text, const QString&) override
    {
        if (pasteWorks)
            pasted << text;
        return pasteWorks;
    }
    bool openEmojiPicker(const QString& description) override
    {
        if (hasPicker)
            pickerDescriptions << description;
        return hasPicker;
    }
    QList<QImage> pastedImages;
    QStringList imageTargets;
    QStringList panelPrompts;
    bool hasPanel = true;
    bool pasteImage(const QImage& image, const QString& bundleId) override
    {
        if (pasteWorks) {
            pastedImages << image;
            imageTargets << bundleId;
        }
        return pasteWorks;
    }
    bool showImagePanel(const QString& prompt, const QString& bundleId) override
    {
        if (hasPanel) {
            panelPrompts << prompt;
            imageTargets << bundleId;
        }
        return hasPanel;
    }
};

TEST(CreativeMediaRequests, OnlyExplicitRequestsCount)
{
    struct Case {
        const char* text;
        bool image;       ///< an image request with a prompt
        bool emoji;       ///< an emoji request with a description
        const char* prompt;
    };
    const Case cases[] = {
        {"Insert an image of a sunset.", true, false, "a sunset."},
        {"Here is my view. Insert a picture of the sea. Thanks!", true, false, "the sea. Thanks!"},
        {"Please, create a picture of a dog", true, false, "a dog"},
        {"I saw a picture of my dog", false, false, ""},             // prose, not a request
        {"What does an image of a cat look like", false, false, ""}, // a question about an image
        {"insert an image of", false, false, ""},                    // nothing asked for
        {"Add an emoji of a heart", false, true, "a heart"},
        {"Thanks! add an emoji of a thumbs up", false, true, "a thumbs up"},
        {"She wanted to add an emoji of a cat", false, false, ""},
    };
    for (const Case& c : cases) {
        const auto image = Service::matchImageRequest(c.text);
        const auto emoji = Service::matchEmojiRequest(c.text);
        EXPECT_EQ(image.found && image.prompt.has_value(), c.image) << c.text;
        EXPECT_EQ(emoji.found && emoji.prompt.has_value(), c.emoji) << c.text;
        if (c.image)
            EXPECT_EQ(image.prompt->toStdString(), std::string(c.prompt)) << c.text;
        if (c.emoji)
            EXPECT_EQ(emoji.prompt->toStdString(), std::string(c.prompt)) << c.text;
    }
    EXPECT_TRUE(Service::matchImageRequest("Insert an image of a sunset").direct);
    EXPECT_FALSE(Service::matchImageRequest("Create an image of a sunset").direct);
}

TEST(CreativeMediaRequests, RequestSentenceRemoval)
{
    const QString text = "Here is my view. Insert a picture of the sea. Thanks!";
    const auto m = Service::matchImageRequest(text);
    EXPECT_EQ(Service::removeRequestSentence(text, m.position), "Here is my view.  Thanks!");
    EXPECT_EQ(Service::removeRequestSentence("Add an emoji of a cat", 0), "");
}

TEST(CreativeMediaRequests, EmojiTable)
{
    struct Case {
        const char* description;
        const char* emoji;
    };
    const Case cases[] = {
        {"a heart", "\u2764\uFE0F"}, {"heart", "\u2764\uFE0F"}, {"my dog", "\U0001F415"}, {"straw", "\U0001F353"},
        {"a unicorn", "\u2728"},     {"a sunset", "\U0001F305"}, // the longer key wins over "sun"
        {"thumbs up", "\U0001F44D"}, {"", "\u2728"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Service::emojiForDescription(QString::fromUtf8(c.description)).toStdString(), std::string(c.emoji)) << c.description;
}

class CreativeMedia : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TextProcessingSettings settings{&store};
    RecordingCommands commands;
    Service service{&commands, &settings};

    /// The "Other" category (an unknown app) with these modes.
    void allow(ImageGenerationMode image, GenmojiMode genmoji)
    {
        settings.categorySettings[AppCategory::other].imageGenerationMode = image;
        settings.categorySettings[AppCategory::other].genmojiMode = genmoji;
    }
};

TEST_F(CreativeMedia, GatesAndOutcomes)
{
    const QString app = "org.example.Editor";
    struct Case {
        const char* name;
        ImageGenerationMode image;
        GenmojiMode genmoji;
        bool hasPicker;
        const char* text;
        Service::Outcome expected;
    };
    const QString heart = QString::fromUtf8("\u2764\uFE0F");
    const Case cases[] = {
        {"emoji inserted", ImageGenerationMode::disabled, GenmojiMode::onRequest, false, "Add an emoji of a heart",
         {"", Service::Action{Kind::emojiInserted, "a heart", heart}}},
        {"emoji refused by the app", ImageGenerationMode::onRequest, GenmojiMode::disabled, false, "Add an emoji of a heart",
         {"Add an emoji of a heart", std::nullopt}},
        {"both refused", ImageGenerationMode::disabled, GenmojiMode::disabled, false, "Add an emoji of a heart. Bye.",
         {"Add an emoji of a heart. Bye.", std::nullopt}},
        {"no picker here: nothing reported", ImageGenerationMode::disabled, GenmojiMode::onRequest, false,
         "Create an emoji of a unicorn", {"Create an emoji of a unicorn", std::nullopt}},
        {"a picker", ImageGenerationMode::disabled, GenmojiMode::onRequest, true, "Hi. Create an emoji of a unicorn. Bye",
         {"Hi.  Bye", Service::Action{Kind::emojiPickerOpened, "a unicorn. Bye", {}}}},
        {"placeholder picture pasted", ImageGenerationMode::onRequest, GenmojiMode::onRequest, false,
         "Insert an image of a sunset.", {"", Service::Action{Kind::imageInserted, "a sunset.", {}}}},
        {"panel opened for a preview", ImageGenerationMode::onRequest, GenmojiMode::disabled, false,
         "Here is my view. Create a picture of the sea. Thanks!",
         {"Here is my view.  Thanks!", Service::Action{Kind::imagePanelOpened, "the sea. Thanks!", {}}}},
        {"pictures refused by the app", ImageGenerationMode::disabled, GenmojiMode::onRequest, false,
         "Create a picture of the sea", {"Create a picture of the sea", std::nullopt}},
        {"prose stays text", ImageGenerationMode::autoDetect, GenmojiMode::onRequest, false, "I saw a picture of my dog",
         {"I saw a picture of my dog", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        allow(c.image, c.genmoji);
        commands.hasPicker = c.hasPicker;
        EXPECT_EQ(service.handleDictation(c.text, app), c.expected);
    }
    EXPECT_EQ(commands.pasted, QStringList{heart});
    EXPECT_EQ(commands.panelPrompts, QStringList{"the sea. Thanks!"});
    ASSERT_EQ(commands.pastedImages.size(), 1);
    EXPECT_EQ(commands.imageTargets, (QStringList{app, app}));
}

TEST_F(CreativeMedia, PictureRequestsReportOnlyWhatHappened)
{
    allow(ImageGenerationMode::onRequest, GenmojiMode::disabled);
    commands.pasteWorks = false;
    commands.hasPanel = false;
    for (const char* text : {"Insert an image of a sunset", "Create an image of a sunset"})
        EXPECT_EQ(service.handleDictation(text, "org.example.Editor"), (Service::Outcome{text, std::nullopt})) << text;

    // An app without settings: a direct request pastes, a preview request stays text.
    commands.pasteWorks = true;
    commands.hasPanel = true;
    settings.disabledApps.insert("org.example.Secret");
    EXPECT_EQ(service.handleDictation("Make a picture of a cat", "org.example.Secret"),
              (Service::Outcome{"Make a picture of a cat", std::nullopt}));
    EXPECT_TRUE(commands.panelPrompts.isEmpty());
    const auto direct = service.handleDictation("Paste a picture of a cat. Done", "org.example.Secret");
    EXPECT_EQ(direct, (Service::Outcome{"Done", Service::Action{Kind::imageInserted, "a cat. Done", {}}}));
}

TEST(CreativeMediaPicture, PlaceholderShowsThePromptOnItsGradient)
{
    const QImage picture = Service::createPlaceholderImage("a sunset");
    ASSERT_EQ(picture.size(), QSize(512, 512));
    // 135 degrees: violet at the bottom right, blue at the top left.
    const QColor bottomRight = picture.pixelColor(508, 508);
    const QColor topLeft = picture.pixelColor(3, 3);
    EXPECT_NEAR(bottomRight.redF(), 0.4, 0.03);
    EXPECT_NEAR(bottomRight.blueF(), 0.8, 0.03);
    EXPECT_NEAR(topLeft.greenF(), 0.6, 0.03);
    EXPECT_NEAR(topLeft.blueF(), 0.9, 0.03);
    // The title is drawn in white across the middle band.
    int white = 0;
    for (int y = 216; y < 296; ++y)
        for (int x = 40; x < 472; ++x)
            white += picture.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(white, 50);
}

TEST_F(CreativeMedia, FailedPasteAndAppsWithoutSettings)
{
    allow(ImageGenerationMode::disabled, GenmojiMode::onRequest);
    commands.pasteWorks = false;
    EXPECT_EQ(service.handleDictation("Add an emoji of a cat", "org.example.Editor"),
              (Service::Outcome{"Add an emoji of a cat", std::nullopt}));

    // An app without settings: only a direct request acts.
    commands.pasteWorks = true;
    settings.disabledApps.insert("org.example.Secret");
    EXPECT_EQ(service.handleDictation("Create an emoji of a cat", "org.example.Secret"),
              (Service::Outcome{"Create an emoji of a cat", std::nullopt}));
    const auto direct = service.handleDictation("Add an emoji of a cat", "org.example.Secret");
    ASSERT_TRUE(direct.action);
    EXPECT_EQ(direct.action->emoji, QString::fromUtf8("\U0001F431"));
    EXPECT_EQ(direct.text, "");
}

} // namespace
