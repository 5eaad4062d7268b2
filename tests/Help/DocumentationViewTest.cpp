// The documentation page: its sections, the live hotkey texts and the in-section search.

#include "HotkeyTestSupport.h"
#include "TestSupport.h"

#include "Assistant/AgentToolRequests.h"
#include "Assistant/UtilityCommandService.h"
#include "System/CommandModeHandler.h"
#include "UI/Help/DocGuideContent.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/OpenSourceCredits.h"
#include "UI/Kit/AccessibleButtons.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {
struct Page {
    SettingsStore settings;
    HotkeyManager hotkeys{settings, Clock::shared(), std::make_unique<RecordingKeySource>()};
    DocumentationView view{hotkeys, BuildInfo{}};
};
bool shows(const DocumentationView& view, const QString& text)
{
    for (const QString& shown : view.shownTexts())
        if (shown.contains(text))
            return true;
    return false;
}
}

TEST(DocumentationView, SectionsSelectionAndFooter)
{
    EXPECT_EQ(DocSections::all().size(), 7);
    EXPECT_EQ(DocSections::fromTitle("AI Models"), DocSection::models);
    EXPECT_EQ(DocSections::fromTitle("Memory"), DocSection::memoryManagement);
    EXPECT_EQ(DocSections::fromTitle("licenses"), std::nullopt);
    EXPECT_EQ(DocSections::fromTitle("Memory Management"), std::nullopt);

    Page page;
    page.view.resize(900, 600);
    page.view.show();
    EXPECT_EQ(page.view.selectedSection(), DocSection::gettingStarted);
    EXPECT_TRUE(page.view.sectionButton(DocSection::gettingStarted)->isChecked());
    EXPECT_EQ(page.view.versionLabel()->text(), "Version 1.0");
    QAbstractButton* licenses = page.view.sectionButton(DocSection::licenses);
    QTest::mouseClick(licenses, Qt::LeftButton, {}, QPoint(licenses->width() - 8, 10)); // right of the title
    EXPECT_EQ(page.view.selectedSection(), DocSection::licenses);
    EXPECT_TRUE(page.view.sectionButton(DocSection::licenses)->isChecked());
    EXPECT_FALSE(page.view.sectionButton(DocSection::gettingStarted)->isChecked());
    EXPECT_TRUE(shows(page.view, "except issue reports you choose to send"));
    EXPECT_TRUE(shows(page.view, "eSpeak NG"));

    QWidget* sidebar = page.view.splitter()->widget(0);
    page.view.splitter()->setSizes({400, 500});
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(sidebar->width(), 250);
    page.view.splitter()->setSizes({50, 850});
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(sidebar->width(), 200);
}

TEST(DocumentationView, AHotkeyChangeShowsAtOnceInGettingStarted)
{
    Page page;
    EXPECT_TRUE(shows(page.view, "Super+Shift+S"));
    page.hotkeys.updateReadAloudHotkey(15, KeyCodes::controlFlag | KeyCodes::optionFlag);
    EXPECT_TRUE(shows(page.view, "Ctrl+Alt+R"));
    EXPECT_FALSE(shows(page.view, "Super+Shift+S"));
    EXPECT_TRUE(shows(page.view, "Use " + page.hotkeys.dictationHotkeyDescription() + " to start dictating."));
}

TEST(DocumentationView, SearchLooksOnlyInTheShownSection)
{
    Page page;
    page.view.show();
    QTest::keyClicks(page.view.searchField(), "kokoro");
    EXPECT_TRUE(page.view.searchMatch().contains("Kokoro"));
    EXPECT_EQ(page.view.selectedSection(), DocSection::gettingStarted);
    page.view.searchField()->setText("eSpeak"); // only in Licenses
    EXPECT_EQ(page.view.searchMatch(), "");
    EXPECT_EQ(page.view.selectedSection(), DocSection::gettingStarted); // never switches
    page.view.selectSection(DocSection::licenses);
    EXPECT_EQ(page.view.searchMatch(), "eSpeak NG");
}

TEST(DocumentationView, ReportAnIssueAsksTheApp)
{
    Page page;
    page.view.selectSection(DocSection::licenses);
    // The libraries stand under their licence headings.
    QStringList headings;
    for (const QLabel* label : page.view.findChildren<QLabel*>("licenceHeading"))
        if (label->isVisibleTo(&page.view))
            headings << label->text();
    QStringList licences;
    for (const CreditGroup& group : OpenSourceCredits::groups())
        licences << group.licence;
    EXPECT_EQ(headings, licences);
    QSignalSpy report(&page.view, &DocumentationView::reportIssueRequested);
    for (QPushButton* button : page.view.findChildren<QPushButton*>())
        if (button->text().contains("Report an Issue"))
            button->click();
    EXPECT_EQ(report.count(), 1);
}

TEST(DocumentationView, GuideTables)
{
    const auto rows = DocGuideContent::transformations();
    QStringList categories;
    for (const auto& row : rows)
        if (!row.category.isEmpty())
            categories << row.category;
    EXPECT_EQ(rows.size(), 19);
    EXPECT_EQ(categories.size(), 10);
    EXPECT_FALSE(rows.first().category.isEmpty()); // the first row opens a category
    EXPECT_EQ(DocGuideContent::systemControl().size(), 7);
    EXPECT_EQ(DocGuideContent::features().size(), 5);

    Page page;
    page.view.selectSection(DocSection::voiceCommands);
    EXPECT_TRUE(shows(page.view, "shorter / concise")); // wraps in its narrow column
    EXPECT_TRUE(shows(page.view, "Agent Mode  " + page.hotkeys.agentHotkeyDescription()));
    page.hotkeys.updateAgentHotkey(15, KeyCodes::controlFlag | KeyCodes::optionFlag, page.hotkeys.agentTriggerStyle());
    EXPECT_TRUE(shows(page.view, "Agent Mode  " + page.hotkeys.agentHotkeyDescription())); // rebuilt at once
    EXPECT_TRUE(page.hotkeys.agentHotkeyDescription().contains("Ctrl+Alt+R"));

    // Every section has its own content, in Linux terms.
    for (DocSection section : DocSections::all()) {
        page.view.selectSection(section);
        EXPECT_GT(page.view.shownTexts().size(), 5) << DocSections::title(section).toStdString();
        for (const QString& text : page.view.shownTexts())
            EXPECT_FALSE(text.contains("macOS") || text.contains("your Mac")) << text.toStdString();
    }
    page.view.selectSection(DocSection::models);
    EXPECT_TRUE(shows(page.view, "not available on Linux"));
    EXPECT_TRUE(shows(page.view, "whisper.cpp"));
}

TEST(DocumentationView, UtilityAndShellCommandCards)
{
    EXPECT_EQ(DocGuideContent::utilityCommands().size(), 4);
    EXPECT_EQ(DocGuideContent::utilityCommands().first().second.first(), "\"what is 15% of 85\"");
    EXPECT_EQ(DocGuideContent::shellCommands().size(), 3);
    EXPECT_EQ(DocGuideContent::safetyBadges().size(), 4);

    Page page;
    page.view.selectSection(DocSection::voiceCommands);
    for (const char* text : {"Utility Commands (Agent Mode)", "These run locally without LLM overhead.", "File Manager Selection",
                             "\"square root of 144\"", "Shell Commands (Advanced)", "\"terminal command df -h\"", "Shows disk space",
                             "Safe · Auto-runs", "Moderate · Asks first", "Risky · Warning", "Blocked · Denied",
                             "Shell commands can be disabled entirely in Settings → Speech Engine → Agent Settings."})
        EXPECT_TRUE(shows(page.view, QString::fromUtf8(text))) << text;
    // The two cards sit before the closing notes.
    const QStringList texts = page.view.shownTexts();
    qsizetype shell = -1, notes = -1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (shell < 0 && texts[i].contains("Shell Commands (Advanced)"))
            shell = i;
        if (notes < 0 && texts[i].contains("Important Notes"))
            notes = i;
    }
    EXPECT_GE(shell, 0);
    EXPECT_LT(shell, notes);
}

TEST(DocumentationView, EveryVoiceCommandTheGuideShowsIsHandled)
{
    auto unquoted = [](QString example) { return example.remove(QLatin1Char('"')).trimmed(); };
    // The utility rules answer each example (a file question asks for a file when none is copied);
    // none ends in "not available".
    UtilityCommandService::Dependencies environment;
    environment.selectedFiles = [] { return QList<QUrl>(); };
    environment.totalMemory = [] { return std::optional<qint64>(8'000'000'000); };
    const UtilityCommandService utilities(environment);
    for (const auto& [title, examples] : DocGuideContent::utilityCommands())
        for (const QString& example : examples) {
            if (title.startsWith("Conversions")) { // an installed extension's tool runs these
                EXPECT_TRUE(AgentToolRequests::parse(unquoted(example)).has_value()) << example.toStdString();
                continue;
            }
            const auto answer = utilities.handle(unquoted(example));
            ASSERT_TRUE(answer.has_value()) << title.toStdString() << ": " << example.toStdString();
            EXPECT_NE(answer->kind, "unsupported") << example.toStdString();
        }
    // The system commands each become an action.
    for (const DocGuideContent::CommandGroup& group : DocGuideContent::systemControl())
        for (const QString& example : group.examples.split(QStringLiteral(", ")))
            EXPECT_NE(CommandModeHandler::parse(unquoted(example)).kind, CommandModeHandler::Action::Kind::unknown)
                << group.title.toStdString() << ": " << example.toStdString();

    // Pictures are not made on Linux: agent mode promises none.
    Page page;
    page.view.selectSection(DocSection::voiceCommands);
    for (const QString& text : page.view.shownTexts())
        EXPECT_FALSE(text.contains("media generation", Qt::CaseInsensitive) || text.contains("image generation", Qt::CaseInsensitive))
            << text.toStdString();

    // App automation says what agent mode does here: drafts, events, reminders, the browser page.
    const auto features = DocGuideContent::features();
    const auto automation = std::find_if(features.begin(), features.end(), [](const auto& f) { return f.title == "App Automation"; });
    ASSERT_NE(automation, features.end());
    EXPECT_FALSE(automation->description.contains("not available"));
    EXPECT_TRUE(automation->bullets.contains("Create calendar events from natural language"));
}

// A section row is a checkable button: its accessibility action turns the guide to its section
// as a click does, instead of only moving its check mark.
TEST(DocumentationView, ASectionRowPressedOverAccessibilityOpensItsSection)
{
    AccessibleButtons::install(); // as the app does at its start
    Page page;
    page.view.show();
    for (DocSection section : {DocSection::features, DocSection::licenses, DocSection::gettingStarted}) {
        SCOPED_TRACE(DocSections::title(section).toStdString());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(page.view.sectionButton(section));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name), DocSections::title(section));
        ASSERT_NE(row->actionInterface(), nullptr);
        const QStringList actions = row->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        row->actionInterface()->doAction(actions.first());
        EXPECT_TRUE(TestSupport::waitFor([&] { return page.view.selectedSection() == section; }, std::chrono::seconds(5)))
            << actions.first().toStdString() << " did not open the section";
        EXPECT_TRUE(row->state().checked);
    }
}
