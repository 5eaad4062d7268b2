#include "App/MenuBarView.h"
#include "App/Theme.h"
#include "Assistant/PendingActionStore.h"
#include "Assistant/WorkJournalSettings.h"
#include "Platform/SettingsStore.h"

#include <gtest/gtest.h>

using Inputs = MenuBarView::Inputs;
using Tint = MenuBarView::RowSpec::Tint;

namespace {
QStringList titles(const QList<MenuBarView::RowSpec>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.title;
    return out;
}
const MenuBarView::RowSpec* find(const QList<MenuBarView::RowSpec>& rows, const QString& prefix)
{
    for (const auto& r : rows)
        if (r.title.startsWith(prefix))
            return &r;
    return nullptr;
}
}

TEST(MenuBar, StatusLineFollowsTheFirstTrueCondition)
{
    struct Case { bool listening, reading, ready; const char* text; bool active; };
    const Case cases[] = {
        {true, true, true, "Listening...", true},
        {false, true, false, "Reading...", true},
        {false, false, true, "Ready", false},
        {false, false, false, "Setup needed", false},
    };
    for (const auto& c : cases) {
        const auto s = MenuBarStatusSection::status(c.listening, c.reading, c.ready);
        EXPECT_EQ(s.text, QString(c.text));
        EXPECT_EQ(s.active, c.active);
    }
    EXPECT_EQ(MenuBarStatusSection::status(false, true, false).color, Color::accent());
}

TEST(MenuBar, RowsBadgesAndContext)
{
    Inputs in;
    auto rows = MenuBarView::rows(in);
    EXPECT_EQ(titles(rows), QStringList({"Start Dictation", "Read Selection", "Stop", "Auto-detect (active)", "Communication",
                                         "Productivity", "Developer", "Other", "Open Quorvel", "Assistant", "Work Journal", "Quit Quorvel"}));
    EXPECT_EQ(*find(rows, "Start Dictation")->shortcut, QString("🌐 (hold/2x) hold"));
    EXPECT_EQ(find(rows, "Auto-detect")->tint, Tint::accent);

    in.dictationHotkeyDescription = "⌃⇧D";
    in.manualCategoryOverride = MenuBarView::Category::developer;
    in.pendingApprovals = 1;
    in.journalEnabled = true;
    in.journalPaused = true;
    rows = MenuBarView::rows(in);
    EXPECT_EQ(*find(rows, "Start Dictation")->shortcut, QString("⌃⇧D hold"));
    EXPECT_EQ(find(rows, "Auto-detect")->title, QString("Auto-detect"));
    EXPECT_EQ(find(rows, "Auto-detect")->tint, Tint::secondary);
    EXPECT_EQ(find(rows, "Developer")->title, QString("Developer (active)"));
    EXPECT_EQ(find(rows, "Developer")->tint, Tint::accent);
    EXPECT_EQ(find(rows, "Assistant")->title, QString("Assistant (1 to approve)"));
    EXPECT_EQ(find(rows, "Assistant")->tint, Tint::orange);
    const auto* journal = find(rows, "Resume Work Journal");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->icon, QString("play.circle"));
    in.journalPaused = false;
    EXPECT_NE(find(MenuBarView::rows(in), "Pause Work Journal"), nullptr);
}

TEST(MenuBar, RowsRunTheirActions)
{
    QStringList calls;
    std::optional<MenuBarView::Category> chosen = MenuBarView::Category::other;
    MenuBarView::Actions actions;
    actions.startDictation = [&] { calls << "dictate"; };
    actions.stopAll = [&] { calls << "stop"; };
    actions.setCategoryOverride = [&](std::optional<MenuBarView::Category> c) { chosen = c; };
    actions.quit = [&] { calls << "quit"; };
    MenuBarView view(actions);
    Inputs in;
    in.unavailable = {"Typing into other apps needs an X11 session."};
    view.setInputs(in);
    view.row("Start Dictation")->click();
    view.row("Stop")->click();
    view.row("Productivity")->click();
    EXPECT_EQ(chosen, MenuBarView::Category::productivity);
    view.row("Auto-detect (active)")->click();
    EXPECT_FALSE(chosen.has_value());
    view.row("Quit Quorvel")->click();
    view.row("Open Quorvel")->click(); // no action set: nothing happens
    EXPECT_EQ(calls, QStringList({"dictate", "stop", "quit"}));
    bool noteShown = false;
    for (auto* label : view.findChildren<QLabel*>())
        noteShown |= label->text().contains("X11 session");
    EXPECT_TRUE(noteShown);
}

TEST(MenuBar, NeighbourStores)
{
    PendingActionStore store;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    store.add({QUuid::createUuid(), "old", now.addSecs(-PendingActionStore::maxAgeSeconds - 1), true});
    store.add({QUuid::createUuid(), "fresh", now.addSecs(-60), true});
    store.add({QUuid::createUuid(), "done", now, false});
    const auto pending = store.pendingActions(now);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].title, QString("fresh"));

    WorkJournalSettings& journal = WorkJournalSettings::shared();
    EXPECT_FALSE(journal.isPaused());
    journal.setIsPaused(true);
    EXPECT_EQ(*SettingsStore::shared().boolValue("workJournalPaused"), true);
}
