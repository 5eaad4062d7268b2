// The Personalization tab and the category editor: the analysis prompt, the suggestion cut,
// accepting and a failed analysis, category records, URL patterns, apps of a category, the app
// picker on .desktop files, and the prompt editor's count.

#include "Models/LlamaModel.h"
#include "TextProcessing/TextProcessingService.h"
#include "UI/Settings/CategoryItems.h"
#include "UI/Settings/CategorySettingsView.h"
#include "UI/Settings/ContextSuggestionSheet.h"
#include "UI/Settings/PersonalizationSettingsTab.h"
#include "UI/Settings/PromptEditorView.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Models/LlamaTestModels.h"
#include "SettingsWorld.h"

using Tab = PersonalizationSettingsTab;

namespace {
QStringList samples(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("Dictation sample number %1 about the build").arg(i);
    return out;
}
}

TEST(PersonalizationAnalysis, PromptTakesTheLastFifteenInOrderAndNoneForNoContext)
{
    const QString prompt = Tab::buildAnalysisPrompt(samples(30), QString());
    const QString joined = samples(30).mid(15).join("\n---\n");
    EXPECT_TRUE(prompt.contains("## Dictation Samples:\n" + joined + "\n\n## Current Context (if any):\nNone\n\n## Instructions:"));
    EXPECT_FALSE(prompt.contains("number 15 "));
    EXPECT_TRUE(prompt.startsWith("Analyze these dictation samples from a user and create a brief personal context profile."));
    EXPECT_TRUE(prompt.endsWith("Return ONLY the profile text, no explanations or formatting."));
    EXPECT_TRUE(Tab::buildAnalysisPrompt(samples(5), "I write C++.").contains("(if any):\nI write C++.\n\n"));
    EXPECT_TRUE(Tab::buildAnalysisPrompt(samples(3), "x").contains(samples(3).join("\n---\n")));
}

TEST(PersonalizationAnalysis, TheSuggestionIsTrimmedThenCutTo500)
{
    const QString long800 = QString(800, QChar('a'));
    EXPECT_EQ(Tab::trimSuggestion("\n\n  " + long800 + "  \n"), QString(500, QChar('a')));
    EXPECT_EQ(Tab::trimSuggestion("  short \n"), "short");
    EXPECT_EQ(Tab::trimSuggestion(" \n "), "");
}

TEST(PersonalizationTab, TheButtonNeedsFiveSamplesAndAcceptingReplacesTheProfileAndSamples)
{
    SettingsWorld w;
    w.text.setRecentDictationSamples(samples(4));
    w.text.setGlobalUserContext("Old profile");
    QString sentPrompt;
    w.analyzer = [&](const QString& prompt, std::function<void(std::expected<QString, QString>)> done) {
        sentPrompt = prompt;
        done(QStringLiteral("  A developer who writes short notes.  \n"));
    };
    w.open();
    auto* tab = w.show<Tab>(SettingsTab::personalization);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->analyzeButton()->isEnabled());
    EXPECT_TRUE(labelTexts(tab).contains("Dictate more to collect samples for AI analysis (need at least 5)"));
    w.text.addDictationSample("One more sample that is long enough");
    EXPECT_TRUE(tab->analyzeButton()->isEnabled());
    EXPECT_TRUE(labelTexts(tab).contains("5 samples collected"));
    tab->analyzeButton()->click();
    EXPECT_TRUE(sentPrompt.contains("(if any):\nOld profile"));
    EXPECT_EQ(tab->suggestedContext(), "A developer who writes short notes.");
    ASSERT_TRUE(tab->suggestionSheet());
    tab->suggestionSheet()->editor()->setPlainText(" Edited profile ");
    button(tab->suggestionSheet(), "Accept")->click();
    EXPECT_EQ(w.text.globalUserContext(), " Edited profile ");
    EXPECT_TRUE(w.text.recentDictationSamples().isEmpty());
    EXPECT_EQ(w.world.store().stringOr("recentDictationSamples", "?"), "[]");
    EXPECT_FALSE(tab->analyzeButton()->isEnabled());
}

TEST(PersonalizationTab, AFailedAnalysisOffersNothingAndKeepsTheSamples)
{
    SettingsWorld w;
    w.text.setRecentDictationSamples(samples(6));
    w.text.setGlobalUserContext("Keep me");
    w.analyzer = [](const QString&, std::function<void(std::expected<QString, QString>)> done) {
        done(std::unexpected(QStringLiteral("No language model is downloaded.")));
    };
    w.open();
    auto* tab = w.show<Tab>(SettingsTab::personalization);
    tab->analyzeButton()->click();
    EXPECT_FALSE(tab->suggestionSheet());
    EXPECT_FALSE(tab->isAnalyzing());
    EXPECT_TRUE(tab->analysisError()->isVisibleTo(tab));
    EXPECT_TRUE(tab->analysisError()->text().contains("No language model is downloaded."));
    EXPECT_EQ(w.text.globalUserContext(), "Keep me");
    EXPECT_EQ(w.text.recentDictationSamples().size(), 6);
    EXPECT_TRUE(tab->analyzeButton()->isEnabled());
}

TEST(PersonalizationTab, CategoryWritesLandInTheSelectedCategoryAndAreSaved)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<Tab>(SettingsTab::personalization);
    EXPECT_EQ(tab->selectedCategory(), AppCategory::communication);
    EXPECT_EQ(tab->findChild<QLabel*>("categoryCaption")->text().left(37), "Mail, Messages, Slack, Teams, Discord");
    tab->findChild<QToolButton*>("segment:Developer")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(tab->selectedCategory(), AppCategory::developer);
    auto* enabled = tab->categoryEditor()->findChild<QCheckBox*>("categoryEnabled");
    ASSERT_TRUE(enabled);
    EXPECT_EQ(enabled->text(), "AI Processing for Developer apps");
    const bool was = w.text.categorySettings.value(AppCategory::developer).isEnabled;
    enabled->click();
    EXPECT_EQ(w.text.categorySettings.value(AppCategory::developer).isEnabled, !was);
    TextProcessingSettings reread(&w.world.store());
    EXPECT_EQ(reread.categorySettings.value(AppCategory::developer).isEnabled, !was);
    EXPECT_EQ(reread.categorySettings.value(AppCategory::communication), w.text.categorySettings.value(AppCategory::communication));
}

TEST(CategorySettings, TitlesCaptionsAndThePromptBinding)
{
    EXPECT_EQ(CategorySettingsView::patternsTitle(2), "URL Patterns (2)");
    EXPECT_EQ(CategorySettingsView::itemsTitle(3, 2), "Items in this category (5)");
    EXPECT_EQ(CategorySettingsView::emojiCaption(EmojiMode::none), "");
    EXPECT_EQ(CategorySettingsView::emojiCaption(EmojiMode::generous), "Add emojis liberally for expressive messages");
    EXPECT_EQ(CategorySettingsView::imageCaption(ImageGenerationMode::autoDetect), "Automatically detect image requests in speech");
    EXPECT_EQ(CategorySettingsView::genmojiCaption(GenmojiMode::disabled), "");
    AppPersonalization p = AppPersonalization::categoryDefault(AppCategory::other);
    p.customPrompt.reset();
    EXPECT_EQ(CategorySettingsView::promptFor(p, AppCategory::other), AppPersonalization::defaultPrompt(AppCategory::other));
    p.customPrompt = "";
    EXPECT_EQ(CategorySettingsView::promptFor(p, AppCategory::other), "");
}

TEST(CategorySettings, ThePatternGroupShowsWithPatternsOrWhenEnabledAndCountsItems)
{
    SettingsWorld w;
    AppPersonalization p = AppPersonalization::categoryDefault(AppCategory::productivity);
    p.isEnabled = false;
    w.text.categorySettings.insert(AppCategory::productivity, p);
    int writes = 0;
    auto write = [&](const AppPersonalization& x) {
        ++writes;
        w.text.categorySettings.insert(AppCategory::productivity, x);
        w.text.save();
    };
    CategorySettingsView view(AppCategory::productivity, w.text, w.world.store(), write, {});
    const int apps = int(w.text.appsInCategory(AppCategory::productivity).size());
    EXPECT_FALSE(view.findChild<QToolButton*>(CategorySettingsView::patternsTitle(0)));
    EXPECT_TRUE(view.findChild<QToolButton*>(CategorySettingsView::itemsTitle(apps, 0)));
    EXPECT_FALSE(view.findChild<QComboBox*>("Processing Mode"));
    for (const char* pattern : {"docs.example.com", "*.wiki.example.com"})
        w.text.urlPatterns.append(*CategoryItems::makePattern(pattern, "", AppCategory::productivity));
    w.text.save();
    SettingsWorld::settleEvents();
    EXPECT_TRUE(view.findChild<QToolButton*>("URL Patterns (2)"));
    EXPECT_TRUE(view.findChild<QToolButton*>(CategorySettingsView::itemsTitle(apps, 2)));
    view.findChild<QCheckBox*>("categoryEnabled")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(view.findChild<QComboBox*>("Processing Mode"));
}

TEST(URLPatterns, AddTrimsKeepsDuplicatesAndMovesKeepTheListPosition)
{
    EXPECT_FALSE(CategoryItems::makePattern("   ", "x", AppCategory::other));
    const auto p = CategoryItems::makePattern("  docs.example.com ", "", AppCategory::productivity);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pattern, "docs.example.com");
    EXPECT_FALSE(p->label);
    EXPECT_TRUE(p->isEnabled);
    EXPECT_EQ(CategoryItems::makePattern("a.test", " Docs ", AppCategory::other)->label, "Docs");

    SettingsWorld w;
    URLPatternEditorSheet sheet(AppCategory::productivity, w.text);
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.patternField()->setText("  ");
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    for (int i = 0; i < 2; ++i) {
        sheet.patternField()->setText(" docs.example.com ");
        sheet.addButton()->click();
    }
    ASSERT_EQ(w.text.urlPatterns.size(), 2);
    EXPECT_EQ(w.text.urlPatterns[1].pattern, "docs.example.com");
    w.text.urlPatterns.append(*CategoryItems::makePattern("last.example.com", "Last", AppCategory::productivity));
    w.text.save();

    URLPatternRowView row(w.text.urlPatterns[0], AppCategory::productivity, w.text, w.world.store());
    QMenu* menu = row.buildMenu();
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, QStringList({"Move to Communication", "Move to Developer", "Move to Other", "Disable", "Remove"}));
    const QUuid first = w.text.urlPatterns[0].id;
    menu->actions()[1]->trigger(); // Move to Developer
    EXPECT_EQ(w.text.urlPatterns[0].id, first);
    EXPECT_EQ(w.text.urlPatterns[0].category, AppCategory::developer);
    URLPatternRowView moved(w.text.urlPatterns[0], AppCategory::developer, w.text, w.world.store());
    QMenu* second = moved.buildMenu();
    for (QAction* a : second->actions())
        if (a->text() == "Disable")
            a->trigger();
    EXPECT_FALSE(w.text.urlPatterns[0].isEnabled);
    const auto match = w.text.urlPattern("https://docs.example.com/page");
    ASSERT_TRUE(match);
    EXPECT_NE(match->id, first);
    for (QAction* a : moved.buildMenu()->actions())
        if (a->text() == "Remove")
            a->trigger();
    EXPECT_EQ(w.text.urlPatterns.size(), 2);
}

TEST(CategoryApps, MovedStaysMovedUntilResetAndCustomAppsAreAddedOnce)
{
    SettingsWorld w;
    const KnownApp known = KnownApp::all().first();
    const AppCategory home = known.category;
    const AppCategory away = CategoryItems::otherCategories(home).first();
    CategoryItems::moveApp(w.text, known.id, away);
    CategoryItems::moveApp(w.text, known.id, home);
    auto find = [&](AppCategory c, const QString& id) -> std::optional<AppInfo> {
        for (const AppInfo& a : w.text.appsInCategory(c))
            if (a.bundleId == id)
                return a;
        return std::nullopt;
    };
    ASSERT_TRUE(find(home, known.id));
    EXPECT_TRUE(find(home, known.id)->isMoved);
    AppRowView row(*find(home, known.id), home, w.text, w.world.store());
    QStringList items;
    for (QAction* a : row.buildMenu()->actions())
        items << a->text();
    EXPECT_EQ(items.size(), 2);
    EXPECT_EQ(items[1], QStringLiteral("Reset to Default (%1)").arg(AppCategories::rawValue(home)));
    CategoryItems::resetApp(w.text, known.id);
    EXPECT_FALSE(find(home, known.id)->isMoved);

    w.text.addCustomApp("custom.my-tool", "My Tool", AppCategory::developer);
    w.text.addCustomApp("custom.my-tool", "My Tool", AppCategory::other);
    EXPECT_FALSE(find(AppCategory::developer, "custom.my-tool"));
    ASSERT_TRUE(find(AppCategory::other, "custom.my-tool"));
    EXPECT_TRUE(find(AppCategory::other, "custom.my-tool")->isCustom);
    int count = 0;
    for (const CustomApp& c : w.text.customApps)
        count += c.id == "custom.my-tool";
    EXPECT_EQ(count, 1);
    AppRowView custom(*find(AppCategory::other, "custom.my-tool"), AppCategory::other, w.text, w.world.store());
    QStringList customItems;
    for (QAction* a : custom.buildMenu()->actions())
        customItems << a->text();
    EXPECT_EQ(customItems, QStringList({"Move to Category...", "Remove from List"}));
    QStringList submenu;
    for (QAction* a : custom.buildMenu()->actions().first()->menu()->actions())
        submenu << a->text();
    EXPECT_EQ(submenu, QStringList({"Communication", "Productivity", "Developer"}));
}

TEST(AppPicker, DesktopFilesGiveTheirIdAndNameAndOthersTheCustomId)
{
    const QString folder = TestSupport::homeFolder() + "/applications";
    QDir().mkpath(folder + "/vendor");
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(folder + "/vendor/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=editor\n");
    write(folder + "/My Notes App.desktop", "not a desktop entry");
    const auto editor = CategoryItems::appFromDesktopFile(folder + "/vendor/org.example.Editor.desktop", {folder});
    EXPECT_EQ(editor.name, "Example Editor");
    EXPECT_EQ(editor.bundleId, "vendor-org.example.Editor");
    const auto broken = CategoryItems::appFromDesktopFile(folder + "/My Notes App.desktop", {folder});
    EXPECT_EQ(broken.name, "My Notes App");
    EXPECT_EQ(broken.bundleId, "custom.my-notes-app");

    SettingsWorld w;
    AppPickerSheet::chooser() = [&](QWidget*, const QString& message) {
        EXPECT_EQ(message, "Select an application to add to Developer");
        return folder + "/vendor/org.example.Editor.desktop";
    };
    AppPickerSheet sheet(AppCategory::developer, w.text);
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    sheet.chooseApplication();
    AppPickerSheet::chooser() = nullptr;
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    sheet.addButton()->click();
    EXPECT_EQ(sheet.chosen().name, "Example Editor");
    ASSERT_TRUE(w.text.customAppAssignments.contains(sheet.chosen().bundleId));
    EXPECT_EQ(w.text.customAppAssignments.value(sheet.chosen().bundleId), AppCategory::developer);
}

TEST(PromptEditor, CountsGraphemesWritesEveryEditAndResets)
{
    EXPECT_EQ(PromptEditorView::characterCount(AppPersonalization::defaultPrompt(AppCategory::other)), 110);
    EXPECT_EQ(PromptEditorView::characterCount(QStringLiteral("👩‍👩‍👧")), 1);
    EXPECT_EQ(PromptEditorView::characterCount(""), 0);
    QStringList written;
    PromptEditorView editor("Other Prompt", "abc", AppPersonalization::defaultPrompt(AppCategory::other),
                            [&](const QString& t) { written << t; });
    EXPECT_EQ(editor.count()->text(), "3 characters");
    editor.editor()->clear();
    EXPECT_EQ(written.last(), "");
    EXPECT_EQ(editor.count()->text(), "0 characters");
    editor.resetToDefault();
    EXPECT_EQ(written.last(), AppPersonalization::defaultPrompt(AppCategory::other));
    EXPECT_EQ(editor.count()->text(), "110 characters");
}

namespace {
std::expected<QString, QString> analyze(TextProcessingService& service, const QString& prompt)
{
    std::optional<std::expected<QString, QString>> out;
    QEventLoop loop;
    Tab::analyzeWith(service, prompt, [&](std::expected<QString, QString> answer) {
        out = std::move(answer);
        loop.quit();
    });
    if (!out) {
        QTimer::singleShot(800000, &loop, &QEventLoop::quit); // a safety net only
        loop.exec();
    }
    EXPECT_TRUE(out.has_value());
    return out.value_or(std::unexpected(QStringLiteral("no answer")));
}
}

TEST(PersonalizationAnalysis, WithoutAModelTheFailureIsReportedNotOfferedAsAProfile)
{
    SettingsWorld w;
    TextProcessingService service([] { return TextProcessingService::Inputs{}; }, &w.text, [](auto done) {
        done(std::unexpected(TextProcessingService::Failure{TextProcessingService::Error::noModelConfigured, QString()}));
    });
    const auto answer = analyze(service, Tab::buildAnalysisPrompt(samples(6), QString()));
    ASSERT_FALSE(answer);
    const TextProcessingService::Failure expected{TextProcessingService::Error::noModelConfigured, {}};
    EXPECT_EQ(answer.error(), expected.description());
}

TEST(PersonalizationAnalysis, RunsOnATinyRandomModel)
{
    const QString path = LlamaTestModels::qwen();
    ASSERT_FALSE(path.isEmpty());
    auto model = LlamaModel::create(path, 2048, 0);
    ASSERT_TRUE(model);
    SettingsWorld w;
    int acquired = 0;
    TextProcessingService service([] { return TextProcessingService::Inputs{}; }, &w.text, [&](auto done) {
        ++acquired;
        done(*model);
    });
    const auto answer = analyze(service, Tab::buildAnalysisPrompt({"Ship the build today.", "Fix the test.", "Call Ana.", "Plan the sprint.",
                                                                   "Review the patch."},
                                                                  "I write C++."));
    EXPECT_EQ(acquired, 1);
    // Noise from the random weights: either a draft, or (when it cleans to nothing) a failure,
    // never the request handed back as a profile.
    if (answer) {
        EXPECT_NE(*answer, "Analyze user profile");
        EXPECT_FALSE(service.lastError());
        EXPECT_LE(Tab::trimSuggestion(*answer).size(), 500);
    } else {
        EXPECT_FALSE(answer.error().isEmpty());
    }
}
