// The Settings window as the app reaches it: the menu's "Settings..." (Ctrl+,) opens it on
// Speech Engine and every sidebar row is clicked; screens that set the state's showSettings open
// it too; "Models" shows the real model screen and "Manage Models..." raises the download sheet;
// the chosen microphone reaches the dictation's inputs.

#include "App/AppMenuCommands.h"
#include "App/MainWindowContent.h"
#include "State/AppWiring.h"
#include "Base/WindowRegistry.h"
#include "Base/UpdateManager.h"
#include "UI/Kit/ScreenServices.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/Settings/DictationSettingsTab.h"
#include "UI/Settings/ModelsSettingsTab.h"
#include "UI/Settings/SettingsView.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

namespace {
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
}

TEST(SettingsWindow, TheMenuOpensItOnSpeechEngineAndEveryRowClicks)
{
    AppStateWorld world;
    AppState& state = world.make();
    installSettingsWindow(state);
    AppMenuCommands::Dependencies handlers;
    handlers.openSettings = [] { WindowRegistry::shared().open(QStringLiteral("settings")); };
    handlers.availability = [](AppMenuCommands::State& s) { s.hasSettingsWindow = WindowRegistry::shared().isRegistered("settings"); };
    QMenuBar bar;
    AppMenuCommands menu(state, UpdateManager::shared(), world.store(), handlers);
    menu.install(&bar);
    QAction* item = menu.action("settings");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+,"));
    item->trigger();
    settle();
    auto* view = qobject_cast<SettingsView*>(WindowRegistry::shared().window("settings"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "Settings");
    EXPECT_EQ(view->selectedTab(), SettingsTab::dictation);
    EXPECT_TRUE(qobject_cast<DictationSettingsTab*>(view->detail()));
    ASSERT_EQ(view->sidebarRows().size(), 21);
    for (SidebarButton* row : view->sidebarRows()) {
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        EXPECT_EQ(SettingsTabs::title(view->selectedTab()), row->title());
        ASSERT_TRUE(view->detail());
    }
    // A second "Settings..." raises the same window; so does a screen's request.
    item->trigger();
    state.windowState().setShowSettings(true);
    settle();
    EXPECT_FALSE(state.windowState().showSettings());
    EXPECT_EQ(WindowRegistry::shared().openCount("settings"), 1);
    view->close();
    settle();
}

TEST(SettingsWindow, ModelsShowsTheActiveModelsAndManageModelsRaisesTheSheet)
{
    AppStateWorld world;
    AppState& state = world.make();
    installSettingsWindow(state);
    openSettingsAt(SettingsTab::models);
    settle();
    auto* view = qobject_cast<SettingsView*>(WindowRegistry::shared().window("settings"));
    ASSERT_TRUE(view);
    auto* models = qobject_cast<ModelsSettingsTab*>(view->detail());
    ASSERT_TRUE(models);
    EXPECT_TRUE(models->picker(ModelCategory::stt));
    EXPECT_FALSE(state.windowState().showModelDownload());
    models->findChild<QPushButton*>("manageModels")->click();
    EXPECT_TRUE(state.windowState().showModelDownload());
    view->close();
    settle();
}

TEST(SettingsWindow, TheAutocompleteTabsMoreSettingsOpensItOnAutoComplete)
{
    // The main window's Autocomplete tab as the shell builds it: "Open Settings" under "More
    // settings" (excluded apps, diagnostics...) opens the window on the tab that holds them.
    AppStateWorld world;
    AppState& state = world.make();
    installSettingsWindow(state);
    const QList<MainViewContent::TabScreen> tabs = mainWindowContent().tabs;
    const auto tab = std::find_if(tabs.begin(), tabs.end(), [](const auto& t) { return t.tab == AppTab::autoComplete; });
    ASSERT_NE(tab, tabs.end());
    std::unique_ptr<QWidget> screen(tab->make(state, ScreenServices::system()));
    QPushButton* open = nullptr;
    for (QPushButton* b : screen->findChildren<QPushButton*>())
        if (b->text() == "Open Settings")
            open = b;
    ASSERT_TRUE(open);
    open->click();
    settle();
    auto* view = qobject_cast<SettingsView*>(WindowRegistry::shared().window("settings"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->selectedTab(), SettingsTab::autoComplete);
    EXPECT_FALSE(state.windowState().showSettings());
    view->close();
    settle();
}

TEST(SettingsWindow, TheChosenMicrophoneReachesTheDictation)
{
    AppStateWorld world;
    AppState& state = world.make();
    EXPECT_EQ(dictationInputs(state).microphone, QString());
    world.store().setString("preferredMicDevice", "default");
    EXPECT_EQ(dictationInputs(state).microphone, QString());
    world.store().setString("preferredMicDevice", "alsa_input.usb-headset");
    EXPECT_EQ(dictationInputs(state).microphone, "alsa_input.usb-headset");
}
