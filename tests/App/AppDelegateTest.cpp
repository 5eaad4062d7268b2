#include "App/AppDelegate.h"
#include "App/AppMenuCommands.h"
#include "App/MainWindowContent.h"
#include "Platform/SettingsStore.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/ReportIssueView.h"
#include "UI/MainWindow/MainView.h"
#include "Base/FloatingPanel.h"
#include "App/DebugConsoleWindowView.h"
#include "App/ToastViews.h"
#include "System/PermissionsManager.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

using namespace std::chrono_literals;

TEST(AppDelegate, CustomInstructionsMigration)
{
    struct Case { std::optional<QString> ai, old; std::optional<QString> expected; };
    const QString oldDefault = "Write in a friendly, professional voice. Keep sentences short, concise and readable.";
    const Case cases[] = {
        {std::nullopt, QString("  Be brief.\n"), QString("Be brief.")},
        {QString(""), QString(" Be brief. "), QString("Be brief.")},
        {QString("Mine"), QString("Be brief."), QString("Mine")},     // existing instructions win
        {std::nullopt, oldDefault, std::nullopt},                     // the old default is not copied
        {std::nullopt, QString("   "), std::nullopt},
    };
    for (const auto& c : cases) {
        SettingsStore s;
        if (c.ai) s.setString("aiCustomInstructions", *c.ai);
        if (c.old) s.setString("autoCompleteCustomInstructions", *c.old);
        AppDelegate::migrateCustomInstructions(s);
        EXPECT_TRUE(*s.boolValue("autoCompleteCustomInstructionsMigratedToAICustomInstructions_v1"));
        const auto after = s.stringValue("aiCustomInstructions");
        if (c.expected)
            EXPECT_EQ(*after, *c.expected);
        else
            EXPECT_TRUE(!after || after->trimmed().isEmpty());
        // A second launch changes nothing.
        s.setString("autoCompleteCustomInstructions", "Changed later");
        AppDelegate::migrateCustomInstructions(s);
        if (c.expected)
            EXPECT_EQ(*s.stringValue("aiCustomInstructions"), *c.expected);
    }
}

TEST(AppDelegate, AgentBrainMigration)
{
    AppStateWorld world;
    AppState& state = world.make();
    SettingsStore& s = world.store();
    s.setBool("useAppleIntelligenceForAgent", true);
    EXPECT_FALSE(AppDelegate::migrateAgentBrain(s, state)); // selected model not downloaded
    world.models.publish({state.modelSelection().selectedLLMModel()});
    QCoreApplication::processEvents();
    s.setBool("agentBrainExplicitlyChosen", true);
    EXPECT_FALSE(AppDelegate::migrateAgentBrain(s, state));
    s.setBool("agentBrainExplicitlyChosen", false);
    StdoutCapture out;
    EXPECT_TRUE(AppDelegate::migrateAgentBrain(s, state));
    EXPECT_FALSE(*s.boolValue("useAppleIntelligenceForAgent"));
    EXPECT_TRUE(out.text().contains("[AppDelegate] Migrated agent brain"));
    EXPECT_FALSE(AppDelegate::migrateAgentBrain(s, state)); // once false, no longer applies
}

TEST(AppDelegate, PanelsFollowTheirState)
{
    AppStateWorld world;
    AppState& state = world.make();
    AppDelegate delegate;
    delegate.makePanels(state);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate.dictationPanel->isVisible()); // hidden at launch

    state.dictationStatus().setDictationState(DictationState::listening());
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.dictationPanel->isVisible());
    EXPECT_EQ(delegate.dictationPanel->size(), QSize(440, 130));
    state.dictationStatus().setDictationState(DictationState::error("Microphone is not available"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !delegate.dictationPanel->isVisible(); }, 2s));

    state.dictationSettings().setCompactOverlay(true);
    state.readAloudStatus().setIsGeneratingAudio(true); // generating, not yet reading: already shown
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.ttsPanel->isVisible());
    EXPECT_EQ(delegate.ttsPanel->size(), QSize(120, 120));

    state.notices().showErrorToast("Model failed to load", std::nullopt, 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.errorToastPanel->isVisible());
    auto* view = qobject_cast<ErrorToastView*>(delegate.errorToastPanel->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), QString("Model failed to load"));

    state.notices().setShowVSCodeAxHint(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(delegate.vsCodeHintPanel->isVisible());
    auto buttons = delegate.vsCodeHintPanel->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons[0]->click(); // "Got it"
    EXPECT_FALSE(state.notices().showVSCodeAxHint());
    EXPECT_TRUE(state.notices().hasSeenVSCodeAxOnboarding());
    EXPECT_FALSE(state.notices().hasSeenGoogleDocsAxOnboarding());

    state.notices().setBrowserAutomationDeniedAppName(QString("Firefox"));
    QCoreApplication::processEvents();
    auto* hint = qobject_cast<HintView*>(delegate.browserAutomationHintPanel->content());
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->explanationText().contains("access to Firefox"));
}

TEST(AppDelegate, TheDebugConsoleDotsShowWhatTheChecksFound)
{
    // The microphone is refused at first, then granted; speech recognition and accessibility
    // are granted: the footer's dots show what the checks found, and follow the next check.
    auto microphone = std::make_shared<QString>("The microphone is muted.");
    PermissionsManager::Dependencies probes;
    probes.microphone = [microphone] { return *microphone; };
    probes.accessibility = [] { return QString(); };
    probes.screenRecording = [] { return QString(); };
    probes.inputMonitoring = [] { return QString(); };
    probes.speechRecognition = [] { return QString(); };
    PermissionsManager permissions(probes);
    std::unique_ptr<DebugConsoleWindowView> view(AppDelegate::makeDebugConsole(permissions));
    EXPECT_FALSE(view->indicatorGranted(0)) << "microphone";
    EXPECT_TRUE(view->indicatorGranted(1)) << "speech recognition";
    EXPECT_TRUE(view->indicatorGranted(2)) << "accessibility";
    microphone->clear();
    permissions.checkAllPermissions();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view->indicatorGranted(i)) << i;
}

TEST(AppDelegate, TheMenusOpenTheMainWindowsSheetsTheGuideAndAgentMode)
{
    AppStateWorld world;
    AppState& state = world.make();
    AppDelegate delegate;
    delegate.makeMainWindow(state);
    AppMenuCommands* menu = delegate.menuCommands();
    MainView* view = delegate.mainWindow()->mainView();
    const QList<MainView::Sheet> sheets = mainWindowContent().sheets;
    auto sheetIndex = [&](const QString& name) {
        for (int i = 0; i < sheets.size(); ++i)
            if (sheets[i].name == name)
                return i;
        return -1;
    };
    const QList<std::pair<QString, QString>> items = {
        {"about", "About"}, {"keyboardShortcuts", "Keyboard shortcuts"}, {"whatsNew", "What's New"}, {"reportIssue", "Issue reporting"}};
    for (const auto& [id, sheet] : items) {
        SCOPED_TRACE(id.toStdString());
        QAction* action = menu->action(id);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        QCoreApplication::processEvents();
        QDialog* presented = view->presentedSheet(sheetIndex(sheet));
        ASSERT_TRUE(presented);
        presented->reject();
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->presentedSheet(sheetIndex(sheet)));
    }

    // Agent mode is built: its toggle is enabled and switches the setting.
    QAction* agent = menu->action("agentMode");
    EXPECT_TRUE(agent->isEnabled());
    EXPECT_TRUE(agent->isChecked());
    agent->trigger();
    EXPECT_FALSE(SettingsStore::shared().boolOr("agentModeEnabled", true));
    EXPECT_FALSE(agent->isChecked());

    // Without a web site "Quorvel Help" shows the guide, whose "Report an Issue" opens the form.
    if (AppMenuCommands::helpUrl().isEmpty()) {
        menu->action("help")->trigger();
        QCoreApplication::processEvents();
        auto* guide = qobject_cast<DocumentationView*>(view->currentScreen());
        ASSERT_TRUE(guide);
        EXPECT_EQ(view->selectedTab(), AppTab::documentation);
        guide->selectSection(DocSection::licenses);
        QPushButton* report = nullptr;
        for (QPushButton* b : guide->findChildren<QPushButton*>())
            if (b->text().contains("Report an Issue"))
                report = b;
        ASSERT_TRUE(report);
        report->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(qobject_cast<ReportIssueView*>(view->presentedSheet(sheetIndex("Issue reporting"))));
    }
}
