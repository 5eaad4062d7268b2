// The Settings window: the tab list and its groups, the detail pane's tab per row, clicks on
// every row, and bindings that never write a default.

#include "Base/Icons.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/Settings/AutoCompleteSettingsTab.h"
#include "UI/Settings/DictationSettingsTab.h"
#include "UI/Settings/LanguageSettingsTab.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include "SettingsWorld.h"

TEST(SettingsTab, TwentyOneTabsTitledAndFoundByExactTitle)
{
    const QList<SettingsTab>& all = SettingsTabs::all();
    ASSERT_EQ(all.size(), 21);
    QStringList titles;
    for (SettingsTab t : all) {
        titles << SettingsTabs::title(t);
        EXPECT_TRUE(Icons::has(SettingsTabs::icon(t))) << SettingsTabs::icon(t).toStdString();
        EXPECT_EQ(SettingsTabs::fromTitle(SettingsTabs::title(t)), t);
    }
    EXPECT_EQ(titles, QStringList({"Speech Engine", "Hotkeys", "Language", "Speaker Diarization", "Microphone", "Personalization",
                                   "Summary Prompts", "Transcriptions", "Tags", "Storage", "Models", "Appearance", "Read Aloud",
                                   "Connected Apps", "Permissions", "Feedback & Support", "About", "Auto-Complete", "Extensions", "Meetings",
                                   "Advanced"}));
    const struct {
        const char* text;
        std::optional<SettingsTab> tab;
    } cases[] = {{"Connected Apps", SettingsTab::integrations}, {"Feedback & Support", SettingsTab::feedback},
                 {"connected apps", std::nullopt},           {"", std::nullopt},
                 {"Speech Engine ", std::nullopt},           {"Advanced", SettingsTab::advanced}};
    for (const auto& c : cases)
        EXPECT_EQ(SettingsTabs::fromTitle(QString::fromUtf8(c.text)), c.tab) << c.text;
}

TEST(SettingsTab, EveryTabHasItsRowInFiveGroups)
{
    QStringList rows;
    QStringList groups;
    for (const SettingsTabs::Group& g : SettingsTabs::sidebarGroups()) {
        groups << g.title;
        for (SettingsTab t : g.tabs)
            rows << SettingsTabs::title(t);
    }
    EXPECT_EQ(groups, QStringList({"Voice & Transcription", "AI & Enhancement", "Recording & Data", "Personalization", "Support"}));
    // Meetings, Extensions and Advanced have rows: nothing else in the app leads to them.
    EXPECT_EQ(rows, QStringList({"Speech Engine", "Hotkeys", "Language", "Speaker Diarization", "Microphone", "Personalization", "Auto-Complete",
                                 "Summary Prompts", "Transcriptions", "Tags", "Storage", "Models", "Meetings", "Appearance", "Read Aloud",
                                 "Connected Apps", "Extensions", "Permissions", "Advanced", "Feedback & Support", "About"}));
    EXPECT_EQ(rows.size(), SettingsTabs::all().size());
    // Every tab has its view in the table, once.
    QList<SettingsTab> tabs;
    for (const SettingsView::TabView& v : SettingsView::tabTable())
        tabs << v.tab;
    EXPECT_EQ(tabs, SettingsTabs::all());
}

TEST(SettingsView, OpensOnSpeechEngineAndEveryRowShowsItsTab)
{
    SettingsWorld w;
    SettingsView& view = w.open();
    view.show();
    EXPECT_EQ(view.selectedTab(), SettingsTab::dictation);
    EXPECT_TRUE(qobject_cast<DictationSettingsTab*>(view.detail()));
    EXPECT_GE(view.minimumWidth(), 860);
    EXPECT_GE(view.minimumHeight(), 520);
    ASSERT_EQ(view.sidebarRows().size(), 21);
    for (SidebarButton* row : view.sidebarRows()) {
        QPointer<QWidget> before = view.detail();
        QTest::mouseClick(row, Qt::LeftButton);
        SettingsWorld::settleEvents();
        const auto tab = SettingsTabs::fromTitle(row->title());
        ASSERT_TRUE(tab);
        EXPECT_EQ(view.selectedTab(), *tab) << row->title().toStdString();
        QStringList selected;
        for (SidebarButton* b : view.sidebarRows())
            if (b->isSelected())
                selected << b->title();
        EXPECT_EQ(selected, QStringList({row->title()}));
        ASSERT_TRUE(view.detail());
        EXPECT_TRUE(view.detail()->isVisible()) << row->title().toStdString();
        if (*tab != SettingsTab::dictation)
            EXPECT_TRUE(before.isNull() || before != view.detail()) << "the pane was not replaced for " << row->title().toStdString();
        // A tab never sits empty.
        EXPECT_FALSE(labelTexts(view.detail()).isEmpty()) << row->title().toStdString();
    }
}

TEST(SettingsView, ShowingEveryTabWritesNoDefault)
{
    SettingsWorld w;
    const QStringList before = w.world.store().keys();
    SettingsView& view = w.open();
    for (SettingsTab t : SettingsTabs::all())
        w.show<QWidget>(t);
    view.setSelectedTab(SettingsTab::dictation);
    SettingsWorld::settleEvents();
    QStringList after = w.world.store().keys();
    after.sort();
    QStringList expected = before;
    expected.sort();
    EXPECT_EQ(after, expected);
}

TEST(SettingsView, TheLanguageKeyShowsEachTabsDefaultUntilOneStoresIt)
{
    SettingsWorld w;
    w.open();
    auto* speech = w.show<DictationSettingsTab>(SettingsTab::dictation);
    auto* combo = speech->findChild<QComboBox*>("selectedLanguage");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentData().toString(), "en-US");
    auto* language = w.show<LanguageSettingsPlaceholder>(SettingsTab::language);
    auto* picker = language->findChild<QComboBox*>("selectedLanguage");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentData().toString(), "auto");
    EXPECT_EQ(w.state->dictationSettings().selectedLanguage(), "en");
    // The Language tab stores German; the Speech Engine tab then shows no entry ("de" is none of its codes).
    picker->setCurrentIndex(SettingsForm::indexOfData(picker, QStringLiteral("de")));
    emit picker->activated(picker->currentIndex());
    EXPECT_EQ(w.world.store().stringOr("selectedLanguage", ""), "de");
    speech = w.show<DictationSettingsTab>(SettingsTab::dictation);
    EXPECT_EQ(speech->findChild<QComboBox*>("selectedLanguage")->currentIndex(), -1);
}

TEST(SettingsView, TheAutoCompleteTabMovesTheSelection)
{
    SettingsWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    SettingsView& view = w.open();
    auto* tab = w.show<AutoCompleteSettingsTab>(SettingsTab::autoComplete);
    ASSERT_TRUE(tab);
    button(tab, "Open")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(view.selectedTab(), SettingsTab::personalization);
    w.show<AutoCompleteSettingsTab>(SettingsTab::autoComplete);
    view.detail()->findChild<QAbstractButton*>("Manage all downloaded models")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(view.selectedTab(), SettingsTab::models);
}
