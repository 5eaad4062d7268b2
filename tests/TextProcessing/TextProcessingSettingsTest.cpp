// Per-app processing settings: resolution of a dictation target (app, category, web address),
// the address rules, the stored collections (a damaged one keeps what reads and is kept aside),
// the known-app table with its Linux ids, custom apps and the writing samples.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "TextProcessing/TextProcessingSettings.h"

namespace {

class ProcessingSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(dir.filePath("settings.json"));

    std::unique_ptr<TextProcessingSettings> make() { return std::make_unique<TextProcessingSettings>(store.get()); }
    /// The store as the next launch sees it.
    void relaunchStore() { store = std::make_unique<SettingsStore>(dir.filePath("settings.json")); }

    static URLPattern pattern(const QString& text, AppCategory category, bool enabled = true)
    {
        URLPattern p;
        p.pattern = text;
        p.category = category;
        p.isEnabled = enabled;
        return p;
    }
};

TEST(URLPatternMatching, TableOfAddresses)
{
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"*.team.test", "app.team.test", true},
        {"*.team.test", "https://app.team.test/client/abc", true}, // sub-domain page with a path
        {"*.team.test", "team.test/messages", true},
        {"*.team.test", "https://a.b.team.test/x?y=1", true},
        {"*.team.test", "APP.Team.TEST/inbox", true},              // hosts ignore case
        {"*.team.test", "myteam.test", false},
        {"*.team.test", "team.testing.example", false},
        {"*.team.test", "other.test/team.test", false},          // the domain only in the path
        {"team.test", "app.team.test/inbox", true},              // a plain domain acts the same
        {"team.test", "team.testing.example", false},
        {"Team.test", "team.test/x", true},
        {"https://team.test/", "http://team.test", true},
        {"docs.corp.test/sheets", "docs.corp.test/sheets/d/1", true},
        {"docs.corp.test/sheets", "https://DOCS.corp.test/sheets/d/1", true},
        {"docs.corp.test/sheets", "docs.corp.test/documents/d/1", false},
        {"docs.corp.test/sheets", "evil.test/docs.corp.test/sheets", false},
        {"docs.corp.test/docs", "docs.corp.test/docsarchive", true}, // a plain prefix of the path
        {"", "team.test", false},
    };
    for (const Case& c : cases) {
        URLPattern p;
        p.pattern = c.pattern;
        EXPECT_EQ(p.matches(c.url), c.matches) << c.pattern << " vs " << c.url;
    }
    URLPattern off;
    off.pattern = "team.test";
    off.isEnabled = false;
    EXPECT_FALSE(off.matches("team.test"));
}

TEST_F(ProcessingSettings, EmptyStoreGetsTheFourCategoryDefaults)
{
    const auto s = make();
    ASSERT_EQ(s->categorySettings.size(), 4);
    const auto stored = QJsonDocument::fromJson(store->dataValue("CategoryProcessingSettings").value());
    ASSERT_TRUE(stored.isArray());
    EXPECT_EQ(stored.array().size(), 8);
    const AppPersonalization other = *s->settings("org.example.unknown");
    EXPECT_EQ(other.category, AppCategory::other);
    EXPECT_TRUE(other.isEnabled);
    EXPECT_FALSE(other.useContext);
    const AppPersonalization dev = s->categorySettings.value(AppCategory::developer);
    EXPECT_EQ(dev.processingMode, TextProcessingMode::customPrompt);
    EXPECT_EQ(dev.tonePreference, TonePreference::concise);
    EXPECT_EQ(AppPersonalization::defaultPrompt(AppCategory::communication).size(), 202);
    EXPECT_EQ(AppPersonalization::defaultPrompt(AppCategory::productivity).size(), 210);
    EXPECT_EQ(AppPersonalization::defaultPrompt(AppCategory::developer).size(), 357);
    EXPECT_EQ(AppPersonalization::defaultPrompt(AppCategory::other).size(), 110);
}

TEST_F(ProcessingSettings, ResolutionOfATarget)
{
    auto s = make();
    AppPersonalization slackOverride = AppPersonalization::categoryDefault(AppCategory::communication);
    slackOverride.tonePreference = TonePreference::casual;
    s->appOverrides.insert("com.slack.Slack", slackOverride);
    AppPersonalization urlOverride = AppPersonalization::categoryDefault(AppCategory::other);
    urlOverride.tonePreference = TonePreference::formal;
    s->urlOverrides.insert("bank.test", urlOverride);
    s->urlPatterns = {pattern("*.team.test", AppCategory::communication),
                      pattern("docs.corp.test/sheets", AppCategory::developer, false),
                      pattern("docs.corp.test", AppCategory::productivity)};
    s->disabledApps.insert("org.example.Secret");
    s->customAppAssignments.insert("org.example.Notes", AppCategory::productivity);
    s->save();

    const auto tone = [&](const QString& app, std::optional<QString> url) -> std::optional<TonePreference> {
        const auto p = s->effectiveSettings(app, url);
        return p ? std::optional(p->tonePreference) : std::nullopt;
    };
    struct Case {
        const char* app;
        std::optional<QString> url;
        std::optional<TonePreference> tone;
    };
    const Case cases[] = {
        {"com.slack.Slack", std::nullopt, TonePreference::casual},          // the app's own override
        {"slack", std::nullopt, TonePreference::friendly},                 // Linux id, communication
        {"org.mozilla.firefox", std::nullopt, TonePreference::professional}, // a browser: productivity
        {"code", std::nullopt, TonePreference::concise},                   // developer
        {"org.example.Notes", std::nullopt, TonePreference::professional}, // assigned by the user
        {"org.mozilla.firefox", "https://app.team.test/c/1", TonePreference::friendly},
        {"org.mozilla.firefox", "https://bank.test/login", TonePreference::formal}, // URL override first
        {"org.mozilla.firefox", "docs.corp.test/sheets/d/1", TonePreference::professional}, // disabled rule skipped
        {"code", "https://nowhere.test/", TonePreference::concise},         // no match: the app's own
        {"org.example.Secret", std::nullopt, std::nullopt},                // disabled app
        {"org.example.Secret", "app.team.test", std::nullopt},             // even when a rule matches
    };
    for (const Case& c : cases)
        EXPECT_EQ(tone(c.app, c.url), c.tone) << c.app << " " << c.url.value_or("-").toStdString();

    // A matched rule whose category has no setting gives none, not the app's own.
    s->categorySettings.remove(AppCategory::communication);
    EXPECT_FALSE(s->effectiveSettings("org.mozilla.firefox", QString("app.team.test")));
    EXPECT_FALSE(s->isProcessingEnabled("org.example.Secret"));
    EXPECT_TRUE(s->isProcessingEnabled("code"));
    EXPECT_EQ(s->urlPattern("team.test/messages")->category, AppCategory::communication);
}

TEST_F(ProcessingSettings, CollectionsSurviveARelaunch)
{
    QList<URLPattern> patterns;
    AppPersonalization codeOverride;
    {
        auto s = make();
        s->urlPatterns.append(pattern("*.team.test", AppCategory::communication));
        s->urlPatterns.last().label = "Team";
        s->disabledApps.insert("org.example.Secret");
        s->appOverrides.insert("code", AppPersonalization::categoryDefault(AppCategory::other));
        s->addCustomApp("org.example.Tool", "Tool", AppCategory::developer);
        s->categorySettings[AppCategory::other].genmojiMode = GenmojiMode::onRequest;
        s->save();
        patterns = s->urlPatterns;
        codeOverride = s->appOverrides.value("code");
    }
    relaunchStore();
    auto s = make();
    EXPECT_EQ(s->urlPatterns, patterns);
    EXPECT_EQ(s->appOverrides.value("code"), codeOverride);
    EXPECT_TRUE(s->disabledApps.contains("org.example.Secret"));
    EXPECT_EQ(s->customApps, (QList<CustomApp>{{"org.example.Tool", "Tool", QString("app.fill")}}));
    EXPECT_EQ(s->category("org.example.Tool"), AppCategory::developer);
    EXPECT_EQ(s->categorySettings.value(AppCategory::other).genmojiMode, GenmojiMode::onRequest);
    EXPECT_FALSE(store->contains("URLPatternSettings.unreadable"));
}

TEST_F(ProcessingSettings, ADamagedCollectionKeepsWhatReadsAndIsKeptAside)
{
    // A stored category list with one good pair and one pair whose mode matches no case, and a
    // pattern list with one bad element among good ones.
    AppPersonalization friendlyOther = AppPersonalization::categoryDefault(AppCategory::other);
    friendlyOther.tonePreference = TonePreference::friendly;
    QJsonObject badMode = AppPersonalization::categoryDefault(AppCategory::developer).toJson();
    badMode.insert("processingMode", "Shout");
    const QByteArray categories = QJsonDocument(QJsonArray{"Other", friendlyOther.toJson(), "Developer", badMode}).toJson();
    store->setData("CategoryProcessingSettings", categories);
    const URLPattern good = pattern("*.team.test", AppCategory::communication);
    const QByteArray patterns = QJsonDocument(QJsonArray{good.toJson(), QJsonObject{{"pattern", "x.test"}}}).toJson();
    store->setData("URLPatternSettings", patterns);
    store->setData("CustomApps", "not json");

    const auto s = make();
    EXPECT_EQ(s->categorySettings.value(AppCategory::other), friendlyOther);            // kept
    EXPECT_EQ(s->categorySettings.value(AppCategory::developer).processingMode,          // default
              TextProcessingMode::customPrompt);
    EXPECT_EQ(s->urlPatterns, QList<URLPattern>{good});
    EXPECT_EQ(store->dataValue("CategoryProcessingSettings.unreadable").value(), categories);
    EXPECT_EQ(store->dataValue("URLPatternSettings.unreadable").value(), patterns);
    EXPECT_EQ(store->dataValue("CustomApps.unreadable").value(), QByteArray("not json"));
    EXPECT_FALSE(store->contains("DisabledProcessingApps.unreadable"));
}

TEST(AppPersonalizationJson, RequiredKeysAndRawValues)
{
    const AppPersonalization p = AppPersonalization::categoryDefault(AppCategory::communication);
    const QJsonObject o = p.toJson();
    EXPECT_EQ(o.value("processingMode").toString(), "Grammar & Tone");
    EXPECT_EQ(o.value("emojiMode").toString(), "Auto Add");
    EXPECT_FALSE(o.contains("bundleId"));
    EXPECT_EQ(AppPersonalization::fromJson(o), p);
    for (const char* key : {"id", "category", "isEnabled", "useContext", "processingMode", "tonePreference", "emojiMode",
                            "imageGenerationMode", "genmojiMode"}) {
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_FALSE(AppPersonalization::fromJson(missing)) << key;
    }
    QJsonObject lower = o;
    lower.insert("category", "communication");
    EXPECT_FALSE(AppPersonalization::fromJson(lower));
    QJsonObject noPrompt = o;
    noPrompt.remove("customPrompt");
    EXPECT_EQ(AppPersonalization::fromJson(noPrompt)->customPrompt, std::nullopt);
}

TEST(AppPersonalizationPrompt, EmojiInstructionFollowsTheText)
{
    AppPersonalization p;
    p.category = AppCategory::developer;
    p.emojiMode = EmojiMode::generous;
    EXPECT_EQ(p.effectivePrompt(), AppPersonalization::defaultPrompt(AppCategory::developer)
                                       + "\n\nAdd emojis generously throughout the text to make it more expressive and fun.");
    p.customPrompt = "";
    p.emojiMode = EmojiMode::none;
    EXPECT_EQ(p.effectivePrompt(), "");
}

TEST(KnownApps, MacAndLinuxIds)
{
    EXPECT_EQ(KnownApp::lookup("com.apple.Safari")->category, AppCategory::productivity);
    EXPECT_FALSE(KnownApp::lookup("com.apple.safari"));
    EXPECT_FALSE(KnownApp::lookup(""));
    const std::pair<const char*, AppCategory> linuxIds[] = {
        {"org.mozilla.firefox", AppCategory::productivity}, {"chromium", AppCategory::productivity},
        {"com.slack.Slack", AppCategory::communication},    {"org.mozilla.Thunderbird", AppCategory::communication},
        {"code", AppCategory::developer},                   {"org.gnome.Terminal", AppCategory::developer},
        {"org.kde.konsole", AppCategory::developer},        {"kitty", AppCategory::developer},
    };
    for (const auto& [id, category] : linuxIds) {
        ASSERT_TRUE(KnownApp::lookup(id)) << id;
        EXPECT_EQ(KnownApp::lookup(id)->category, category) << id;
    }
    QSet<QString> ids;
    for (const KnownApp& app : KnownApp::all()) {
        EXPECT_FALSE(ids.contains(app.id)) << app.id.toStdString();
        ids.insert(app.id);
        EXPECT_TRUE(app.icon);
    }
}

TEST_F(ProcessingSettings, CustomAppsAndMovedApps)
{
    auto s = make();
    s->addCustomApp("org.example.Tool", "Tool", AppCategory::developer);
    s->addCustomApp("org.example.Tool", "Renamed", AppCategory::communication);
    EXPECT_EQ(s->customApps, (QList<CustomApp>{{"org.example.Tool", "Tool", QString("app.fill")}}));
    EXPECT_EQ(s->category("org.example.Tool"), AppCategory::communication);

    s->customAppAssignments.insert("com.apple.Safari", AppCategory::developer);
    const auto devRows = s->appsInCategory(AppCategory::developer);
    const auto safari = std::find_if(devRows.begin(), devRows.end(), [](const AppInfo& a) { return a.bundleId == "com.apple.Safari"; });
    ASSERT_NE(safari, devRows.end());
    EXPECT_TRUE(safari->isMoved);
    for (qsizetype i = 1; i < devRows.size(); ++i)
        EXPECT_LE(devRows[i - 1].name, devRows[i].name);

    s->removeCustomApp("com.apple.Safari");
    const auto prodRows = s->appsInCategory(AppCategory::productivity);
    const auto back = std::find_if(prodRows.begin(), prodRows.end(), [](const AppInfo& a) { return a.bundleId == "com.apple.Safari"; });
    ASSERT_NE(back, prodRows.end());
    EXPECT_FALSE(back->isMoved);
    const auto comm = s->appsInCategory(AppCategory::communication);
    EXPECT_TRUE(std::any_of(comm.begin(), comm.end(), [](const AppInfo& a) { return a.bundleId == "org.example.Tool" && a.isCustom; }));
}

TEST_F(ProcessingSettings, UrlPatternEdits)
{
    auto s = make();
    s->urlPatterns = {pattern("a.test", AppCategory::other), pattern("b.test", AppCategory::other)};
    const QUuid a = s->urlPatterns[0].id;
    s->moveURLPattern(a, AppCategory::developer);
    EXPECT_EQ(s->patternsInCategory(AppCategory::developer).size(), 1);
    URLPattern off = s->urlPatterns[0];
    off.isEnabled = false;
    s->updateURLPattern(off);
    EXPECT_FALSE(s->urlPattern("a.test"));
    s->moveURLPattern(QUuid::createUuid(), AppCategory::communication); // unknown id: nothing
    EXPECT_TRUE(s->patternsInCategory(AppCategory::communication).isEmpty());
    s->removeURLPattern(a);
    ASSERT_EQ(s->urlPatterns.size(), 1);
    EXPECT_EQ(s->urlPatterns[0].pattern, "b.test");
}

TEST_F(ProcessingSettings, DictationSamplesCountCharactersAndKeepTheLast30)
{
    auto s = make();
    s->addDictationSample("fourteen chars");                 // 14
    EXPECT_TRUE(s->recentDictationSamples().isEmpty());
    s->addDictationSample(QString::fromUtf8("👍👍👍👍👍👍👍👍👍👍👍👍👍👍")); // 14 characters, 28 UTF-16 units
    EXPECT_TRUE(s->recentDictationSamples().isEmpty());
    s->addDictationSample(" fifteen chars ");                // 15, kept as given
    EXPECT_EQ(s->recentDictationSamples(), QStringList{" fifteen chars "});
    EXPECT_EQ(store->stringValue("recentDictationSamples").value(), "[\" fifteen chars \"]");
    for (int i = 0; i < 31; ++i)
        s->addDictationSample(QString("sample number %1").arg(i, 2, 10, QChar('0')));
    const QStringList samples = s->recentDictationSamples();
    ASSERT_EQ(samples.size(), 30);
    EXPECT_EQ(samples.first(), "sample number 01");
    EXPECT_EQ(samples.last(), "sample number 30");
    store->setString("recentDictationSamples", "not json");
    EXPECT_TRUE(s->recentDictationSamples().isEmpty());
}

} // namespace
