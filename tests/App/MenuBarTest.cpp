#include "App/MenuBarExtra.h"
#include "App/MenuBarView.h"
#include "Base/Theme.h"
#include "Assistant/PendingActionStore.h"
#include "Assistant/WorkJournalSettings.h"
#include "Platform/SettingsStore.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

using MenuInputs = MenuBarView::Inputs;
using Tint = MenuBarView::RowSpec::Tint;

namespace {
QStringList titles(const QList<MenuBarView::RowSpec>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.title;
    return out;
}
PendingAction proposal(const QString& title, const QDateTime& createdAt, bool pending)
{
    PendingAction a;
    a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    a.kind = PendingActionKind::reminder;
    a.title = title;
    a.createdAt = createdAt;
    a.status = pending ? PendingActionStatus::pending : PendingActionStatus::rejected;
    return a;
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
    MenuInputs in;
    auto rows = MenuBarView::rows(in);
    EXPECT_EQ(titles(rows), QStringList({"Start Dictation", "Read Selection", "Stop All", "Auto-detect (active)", "Communication",
                                         "Productivity", "Developer", "Other", "Open Quorvel", "Assistant", "Work Journal", "Quit Quorvel"}));
    EXPECT_EQ(*find(rows, "Start Dictation")->shortcut, QString("Right Ctrl (hold/2x)"));
    EXPECT_FALSE(find(rows, "Stop All")->shortcut.has_value()); // no hotkey known: no empty badge
    EXPECT_EQ(find(rows, "Auto-detect")->tint, Tint::accent);

    in.dictationHotkeyDescription = "Ctrl+Shift+D (toggle)";
    in.manualCategoryOverride = MenuBarView::Category::developer;
    in.pendingApprovals = 1;
    in.journalEnabled = true;
    in.journalPaused = true;
    rows = MenuBarView::rows(in);
    EXPECT_EQ(*find(rows, "Start Dictation")->shortcut, QString("Ctrl+Shift+D (toggle)"));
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

// On Wayland the desktop's own shortcuts run the hotkeys: the badges are the keys it holds, and a
// hotkey with none (sway's and GNOME's keys, which they don't tell; Stop's Escape, which nothing
// runs there) shows no badge, never the X11 default dictation key.
TEST(MenuBar, OnWaylandOnlyTheKeysTheDesktopHoldsShow)
{
    const struct {
        const char* desktop;
        const char *dictation, *read;
    } cases[] = {{"sway or GNOME", "", ""}, {"KDE Plasma", "Ctrl+Shift+D", "Ctrl+Alt+R"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        MenuInputs in;
        in.desktopHoldsKeys = true;
        in.dictationHotkeyDescription = c.dictation;
        in.readAloudShortcut = c.read;
        const auto rows = MenuBarView::rows(in);
        for (auto [title, keys] : {std::pair{"Start Dictation", c.dictation}, std::pair{"Read Selection", c.read}, std::pair{"Stop All", ""}}) {
            const auto* row = find(rows, title);
            ASSERT_NE(row, nullptr) << title;
            EXPECT_EQ(row->shortcut.value_or("no badge").toStdString(), *keys ? keys : "no badge") << title;
        }
    }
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
    MenuInputs in;
    in.unavailable = {"Typing into other apps needs an X11 session."};
    view.setInputs(in);
    view.row("Start Dictation")->click();
    view.row("Stop All")->click();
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

// A row does on its accessibility "Press" action what it does on a click.
TEST(MenuBar, RowsRunTheirActionsOnTheAccessibilityPress)
{
    QStringList calls;
    MenuBarView::Actions actions;
    actions.startDictation = [&] { calls << "dictate"; };
    actions.stopAll = [&] { calls << "stop"; };
    actions.quit = [&] { calls << "quit"; };
    MenuBarView view(actions);
    view.setInputs(MenuInputs{});
    view.show();
    const QList<std::pair<QString, QString>> rows = {{"Start Dictation", "dictate"}, {"Stop All", "stop"}, {"Quit Quorvel", "quit"}};
    for (const auto& [title, call] : rows) {
        SCOPED_TRACE(title.toStdString());
        MenuBarRow* row = view.row(title);
        ASSERT_NE(row, nullptr);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), title);
        ASSERT_NE(button->actionInterface(), nullptr) << "the row offers no accessibility action";
        ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        calls.clear();
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(TestSupport::waitFor([&] { return calls == QStringList{call}; })) << calls.join(", ").toStdString();
    }
}

// The shortcuts in Linux key names are longer than the symbols the panel was measured for: the
// panel grows until every row shows its title and its whole shortcut.
TEST(MenuBar, EveryRowShowsItsWholeShortcut)
{
    MenuBarView view({});
    MenuInputs in;
    in.dictationHotkeyDescription = "Right Ctrl (hold/2x)";
    in.readAloudShortcut = "Super+Shift+S";
    in.stopShortcut = "Esc";
    in.unavailable = {"No system tray on this desktop: these actions are in the Quorvel menu."};
    view.setInputs(in);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_GE(view.width(), 280);
    for (const char* title : {"Start Dictation", "Read Selection", "Stop All"}) {
        const MenuBarRow* row = view.row(title);
        ASSERT_NE(row, nullptr) << title;
        EXPECT_EQ(row->shownShortcut().toStdString(), row->shortcut()->toStdString()) << title << " is " << row->width() << " px wide";
    }
    for (auto* label : view.findChildren<QLabel*>())
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
}

TEST(MenuBar, NeighbourStores)
{
    PendingActionStore store;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    store.add(proposal("old", now.addSecs(-PendingActionStore::maxAgeSeconds - 1), true));
    store.add(proposal("fresh", now.addSecs(-60), true));
    store.add(proposal("done", now, false));
    const auto pending = store.pendingActions(now);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].title, QString("fresh"));

    WorkJournalSettings& journal = WorkJournalSettings::shared();
    EXPECT_FALSE(journal.isPaused());
    journal.setIsPaused(true);
    EXPECT_EQ(*SettingsStore::shared().boolValue("workJournalPaused"), true);
}

TEST(MenuBarExtra, DesktopLimitsBecomeStatusLines)
{
    using Limits = MenuBarExtra::DesktopLimits;
    const QString wayland = "The active application cannot be read on Wayland; an X11 session is needed.";
    struct Case { Limits limits; QStringList expected; };
    const Case cases[] = {
        {Limits{}, {}},
        {Limits{wayland, wayland, "", true}, {"Global hotkeys are off: " + wayland}}, // one reason, said once
        {Limits{"", "No X11 display is available (DISPLAY is not set).", "The accessibility bus is off.", false},
         {"The active app cannot be followed: No X11 display is available (DISPLAY is not set).",
          "Text in other apps is limited to the selection: The accessibility bus is off.",
          "No system tray on this desktop: these actions are in the Quorvel menu."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarExtra::unavailableLines(c.limits), c.expected);
}

TEST(MenuBarExtra, PanelOpensNextToTheIconInsideTheScreen)
{
    const QRect area(0, 0, 1280, 800);
    const QSize panel(282, 500);
    struct Case { QRect icon; QPoint cursor; QRect expected; };
    const Case cases[] = {
        {QRect(1200, 0, 24, 24), {}, QRect(1280 - 282, 28, 282, 500)},          // top bar, right edge: kept inside
        {QRect(600, 776, 24, 24), {}, QRect(611 - 141, 776 - 4 - 500, 282, 500)}, // bottom panel: above the icon
        {QRect(), QPoint(20, 10), QRect(0, 15, 282, 500)},                       // host gives no geometry: the pointer
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarExtra::popupPlacement(c.icon, c.cursor, panel, area), c.expected) << c.icon.x() << "," << c.icon.y();
}

TEST(MenuBarExtra, PanelAndMenusFollowTheState)
{
    AppStateWorld world;
    AppState& state = world.make();
    PendingActionStore pending;
    QStringList calls;
    MenuBarView::Actions actions;
    actions.startDictation = [&] { calls << "dictate"; };
    actions.setCategoryOverride = [&](std::optional<AppCategory> c) { state.dictationSettings().setManualCategoryOverride(c); };
    MenuBarExtra::Dependencies sources;
    sources.state = &state;
    sources.pending = &pending;
    sources.limits = [] { return MenuBarExtra::DesktopLimits{"Hotkeys need X11.", "", "", true}; };
    // No speech model downloaded: ready while the system recognizer can take dictation.
    for (const auto& [systemSpeech, status] : {std::pair{true, "Ready"}, std::pair{false, "Setup needed"}}) {
        sources.systemSpeechAvailable = [systemSpeech] { return systemSpeech; };
        EXPECT_EQ(MenuBarStatusSection::status(false, false, MenuBarExtra::inputs(sources).sttReady).text, QString(status)) << systemSpeech;
    }
    sources.systemSpeechAvailable = [] { return false; };
    MenuBarExtra extra(sources, actions);

    EXPECT_EQ(extra.view()->statusSection()->current().text, QString("Setup needed"));
    state.readAloudStatus().setIsGeneratingAudio(true);
    EXPECT_EQ(extra.view()->statusSection()->current().text, QString("Reading..."));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    pending.add(proposal("send mail", now, true));
    EXPECT_NE(extra.view()->row("Assistant (1 to approve)"), nullptr);
    extra.view()->row("Developer")->click();
    EXPECT_EQ(state.dictationSettings().manualCategoryOverride(), std::optional<AppCategory>(AppCategory::developer));
    EXPECT_NE(extra.view()->row("Developer (active)"), nullptr);

    // The same rows as menu actions: the status first, context as an exclusive choice.
    QMenu menu;
    QAction* quit = menu.addAction("Quit Quorvel");
    const auto added = MenuBarExtra::fillMenu(&menu, quit, MenuBarExtra::inputs(sources), actions, false);
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text().section('\t', 0, 0);
    EXPECT_EQ(texts.mid(0, 3), QStringList({"Reading...", "⚠ Global hotkeys are off: Hotkeys need X11.", "Start Dictation"}));
    EXPECT_EQ(texts.last(), QString("Quit Quorvel")); // the existing Quit stays last, not doubled
    EXPECT_EQ(texts.count("Quit Quorvel"), 1);
    EXPECT_FALSE(added.first()->isEnabled());
    QStringList checked;
    for (QAction* a : added)
        if (a->isChecked())
            checked << a->objectName();
    EXPECT_EQ(checked, QStringList({"Developer (active)"}));
    for (QAction* a : added) {
        if (a->objectName() == "Start Dictation")
            a->trigger();
        if (a->objectName() == "Auto-detect")
            a->trigger();
    }
    EXPECT_EQ(calls, QStringList({"dictate"}));
    EXPECT_FALSE(state.dictationSettings().manualCategoryOverride().has_value());
}
