// Recording hotkeys: both recorders' rules as tables of key events, the keysym path the app's
// own windows feed, the hotkeys kept quiet while recording, the rows, the preset chips and
// the Hotkeys tab against a HotkeyManager with a recording key source.

#include "Base/Theme.h"
#include "Assistant/SelectionAssistantShortcut.h"
#include "Platform/KeyCodes.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/DictationHotkeyRow.h"
#include "UI/Kit/HotkeyCapture.h"
#include "UI/Settings/HotkeyPresetChips.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Settings/HowThisWorksButton.h"
#include "UI/Kit/SettingsHotkeyRow.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "SettingsWorld.h"

using namespace KeyCodes;
using Style = HotkeyManager::DictationTriggerStyle;

namespace {
using Result = std::optional<std::pair<quint16, quint64>>;

KeyEvent down(quint16 code, quint64 flags) { return KeyEvent::keyDown(code, flags); }
KeyEvent mods(quint16 code, quint64 flags, bool isDown, quint32 time = 0)
{
    KeyEvent e = KeyEvent::flagsChanged(code, flags, isDown);
    e.time = time;
    return e;
}

RecordingKeySource& sourceOf(HotkeyManager& m) { return static_cast<RecordingKeySource&>(m.eventSource()); }

QStringList rowTexts(const QWidget* row)
{
    QStringList out;
    for (const QAbstractButton* b : row->findChildren<QAbstractButton*>())
        out << b->text();
    return out;
}
}

TEST(HotkeyCapture, KeyWithModifiersOrEscapeAndF1ToF19Alone)
{
    SettingsWorld w;
    struct Case {
        const char* what;
        QList<KeyEvent> events;
        Result expected;
    };
    const Case cases[] = {
        {"K alone", {down(40, 0)}, std::nullopt},
        {"⌘K", {down(40, commandFlag)}, std::pair{quint16(40), commandFlag}},
        {"F5 alone", {down(96, 0)}, std::pair{quint16(96), quint64(0)}},
        {"Escape alone", {down(53, 0)}, std::pair{quint16(53), quint64(0)}},
        {"F20 alone", {down(90, 0)}, std::nullopt},
        {"Shift pressed and released", {mods(56, shiftFlag, true), mods(56, 0, false)}, std::nullopt},
        {"Caps Lock", {mods(57, 0, true), mods(57, 0, false)}, std::nullopt},
        {"the Command key itself", {down(55, commandFlag)}, std::nullopt},
        {"Right Ctrl+K: the Globe flag is no modifier here", {down(40, globeFlag)}, std::nullopt},
        {"⇧⌘K with Caps Lock on", {down(40, commandFlag | shiftFlag | 0x10000)}, std::pair{quint16(40), quint64(0x120000)}},
        {"⌃⌥R", {down(15, controlFlag | optionFlag)}, std::pair{quint16(15), quint64(0xC0000)}},
        {"a key with no code of ours", {down(unknownKey, controlFlag)}, std::nullopt},
    };
    for (const Case& c : cases) {
        HotkeyCapture capture(&w.hotkeys);
        Result got;
        int calls = 0;
        capture.start([&](quint16 k, quint64 f) {
            got = {k, f};
            ++calls;
        });
        for (const KeyEvent& e : c.events)
            capture.handleEvent(e);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(capture.isRunning(), !c.expected.has_value()) << c.what;
        // Nothing after the first result.
        capture.handleEvent(down(41, commandFlag));
        EXPECT_LE(calls, 1) << c.what;
    }
}

TEST(DictationHotkeyCapture, ModifiersAloneGlobeAndKeysWithThePreview)
{
    SettingsWorld w;
    struct Case {
        const char* what;
        QList<KeyEvent> events;
        Result expected;
        QStringList previews;
    };
    const Case cases[] = {
        {"Globe alone", {mods(63, globeFlag, true), mods(63, 0, false)}, std::pair{quint16(63), globeFlag}, {"Right Ctrl+…"}},
        {"Shift and Option let go at once", {mods(56, shiftFlag, true), mods(58, shiftFlag | optionFlag, true), mods(58, 0, false)},
         std::pair{noKey, quint64(0xA0000)}, {"Shift+…", "Alt+Shift+…"}},
        {"Globe and Control let go at once", {mods(63, globeFlag, true), mods(59, globeFlag | controlFlag, true), mods(59, 0, false)},
         std::pair{noKey, quint64(0x840000)}, {"Right Ctrl+…", "Right Ctrl+Ctrl+…"}},
        {"⌃⌥, Control let go first", {mods(59, controlFlag, true), mods(58, controlFlag | optionFlag, true), mods(59, optionFlag, false),
                                       mods(58, 0, false)},
         std::pair{noKey, optionFlag}, {"Ctrl+…", "Ctrl+Alt+…", "Alt+…"}},
        {"Ctrl+D", {mods(59, controlFlag, true), down(2, controlFlag)}, std::pair{quint16(2), controlFlag}, {"Ctrl+…", "Ctrl+D"}},
        {"the key's own flags don't count", {mods(59, controlFlag, true), down(2, 0)}, std::pair{quint16(2), controlFlag}, {"Ctrl+…", "Ctrl+D"}},
        {"Escape alone goes on", {down(53, 0)}, std::nullopt, {}},
        {"F13 alone", {down(105, 0)}, std::pair{quint16(105), quint64(0)}, {"F13"}},
        {"F20 alone", {down(90, 0)}, std::pair{quint16(90), quint64(0)}, {"F20"}},
        {"K alone goes on", {down(40, 0)}, std::nullopt, {}},
        {"Caps Lock changes nothing", {mods(57, 0, true), mods(57, 0, false)}, std::nullopt, {}},
        {"a modifier key while holding one goes on", {mods(59, controlFlag, true), down(56, controlFlag)}, std::nullopt, {"Ctrl+…"}},
        // X11 lets go of two modifiers one key at a time: 5 ms apart counts as together, a
        // second later as one after the other.
        {"⌃⇧ let go 5 ms apart", {mods(59, controlFlag, true, 100), mods(56, 0x60000, true, 200), mods(59, shiftFlag, false, 900),
                                   mods(56, 0, false, 905)},
         std::pair{noKey, quint64(0x60000)}, {"Ctrl+…", "Ctrl+Shift+…", "Shift+…"}},
        {"⌃⇧ let go a second apart", {mods(59, controlFlag, true, 100), mods(56, 0x60000, true, 200), mods(59, shiftFlag, false, 900),
                                       mods(56, 0, false, 1900)},
         std::pair{noKey, shiftFlag}, {"Ctrl+…", "Ctrl+Shift+…", "Shift+…"}},
    };
    for (const Case& c : cases) {
        DictationHotkeyCapture capture(&w.hotkeys);
        Result got;
        QStringList previews;
        capture.start([&](quint16 k, quint64 f) { got = {k, f}; }, [&](const QString& p) { previews << p; });
        bool lastUsed = false;
        for (const KeyEvent& e : c.events) {
            if (e.type == KeyEvent::Type::keyDown)
                lastUsed = capture.handleKeyDown(e);
            else
                capture.handleFlagsChanged(e);
        }
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(previews, c.previews) << c.what;
        EXPECT_EQ(capture.isRunning(), !c.expected.has_value()) << c.what;
        if (c.events.last().type == KeyEvent::Type::keyDown)
            EXPECT_EQ(lastUsed, c.expected.has_value()) << c.what << ": a used key-down is kept from the app";
    }
}

TEST(DictationHotkeyCapture, StartTwiceDropsTheFirstAndStopIsHarmless)
{
    SettingsWorld w;
    DictationHotkeyCapture capture(&w.hotkeys);
    int first = 0, second = 0;
    capture.start([&](quint16, quint64) { ++first; }, {});
    capture.handleFlagsChanged(mods(59, controlFlag, true));
    capture.start([&](quint16, quint64) { ++second; }, {});
    EXPECT_FALSE(capture.hasModifiers());
    capture.handleFlagsChanged(mods(59, 0, false)); // the old hold is forgotten
    EXPECT_EQ(first + second, 0);
    capture.handleFlagsChanged(mods(63, globeFlag, true));
    capture.handleFlagsChanged(mods(63, 0, false));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    capture.stop();
    capture.stop();
    EXPECT_FALSE(capture.isRunning());

    EXPECT_EQ(DictationHotkeyCapture::keyName(10), QStringLiteral("Key 10"));
    EXPECT_EQ(DictationHotkeyCapture::keyName(63), QString());
}

// The app's own windows feed keysyms: the flags come from the modifier keys held, Right Ctrl
// being the Globe key and Left Ctrl Control.
TEST(HotkeyCapture, KeysymsOfTheAppsWindowsTrackEachModifierKey)
{
    SettingsWorld w;
    struct Case {
        const char* what;
        bool dictation;
        QList<std::pair<quint32, bool>> keys;
        Result expected;
    };
    const Case cases[] = {
        {"Super+Shift+K", false, {{XK_Super_L, true}, {XK_Shift_L, true}, {XK_k, true}}, std::pair{quint16(40), quint64(0x120000)}},
        {"Super+Shift+K (upper-case keysym)", false, {{XK_Super_L, true}, {XK_Shift_R, true}, {XK_K, true}}, std::pair{quint16(40), quint64(0x120000)}},
        {"Right Ctrl alone", true, {{XK_Control_R, true}, {XK_Control_R, false}}, std::pair{quint16(63), globeFlag}},
        {"Left Ctrl alone", true, {{XK_Control_L, true}, {XK_Control_L, false}}, std::pair{noKey, controlFlag}},
        {"Left Ctrl held while Right Ctrl is let go", true,
         {{XK_Control_L, true}, {XK_Control_R, true}, {XK_Control_R, false}, {XK_Control_L, false}},
         std::pair{noKey, controlFlag}},
        {"Alt+Shift+D", true, {{XK_Alt_L, true}, {XK_Shift_L, true}, {XK_d, true}}, std::pair{quint16(2), quint64(0xA0000)}},
        {"AltGr is no modifier of ours", false, {{XK_ISO_Level3_Shift, true}, {XK_k, true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Result got;
        auto note = [&](quint16 k, quint64 f) { got = {k, f}; };
        std::unique_ptr<KeyCaptureSession> session;
        if (c.dictation) {
            auto d = std::make_unique<DictationHotkeyCapture>(&w.hotkeys);
            d->start(note, {});
            session = std::move(d);
        } else {
            auto h = std::make_unique<HotkeyCapture>(&w.hotkeys);
            h->start(note);
            session = std::move(h);
        }
        for (const auto& [keysym, press] : c.keys)
            session->feedLocal(keysym, press);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(HotkeyCapture, HotkeysFireNothingAndLetGoOfTheirGrabsWhileRecording)
{
    SettingsWorld w;
    RecordingKeySource& source = sourceOf(w.hotkeys);
    source.refuse = {{8, commandFlag | shiftFlag, 0, {}}}; // another program holds ⇧⌘C (AI Chat)
    w.hotkeys.setupHotkeys();
    settleGrabs(w.hotkeys);
    ASSERT_TRUE(source.grabbed(1, commandFlag | shiftFlag)); // read aloud ⇧⌘S
    ASSERT_EQ(w.hotkeys.hotkeyConflicts().size(), 1);
    int readAloud = 0;
    QObject::connect(&w.hotkeys, &HotkeyManager::readAloudRequested, [&](bool) { ++readAloud; });

    HotkeyCapture capture(&w.hotkeys);
    Result got;
    capture.start([&](quint16 k, quint64 f) { got = {k, f}; });
    EXPECT_TRUE(w.hotkeys.isCapturing());
    EXPECT_TRUE(source.grabs.isEmpty());
    EXPECT_EQ(w.hotkeys.hotkeyConflicts().size(), 1) << "the taken combination stays listed";

    // The desktop's watcher delivers ⇧⌘S: the recorder takes it, read aloud does not fire.
    KeyEvent e = down(1, commandFlag | shiftFlag);
    e.time = 5000;
    emit source.keyEvent(e);
    EXPECT_EQ(got, (Result{{1, commandFlag | shiftFlag}}));
    EXPECT_EQ(readAloud, 0);
    EXPECT_FALSE(w.hotkeys.isCapturing());
    EXPECT_TRUE(source.grabbed(1, commandFlag | shiftFlag));
    // The same press seen late (through the other path) still fires nothing; a later one does.
    emit source.keyEvent(e);
    EXPECT_EQ(readAloud, 0);
    e.time = 6000;
    emit source.keyEvent(e);
    EXPECT_EQ(readAloud, 1);

    // The app's own keys are not the recorder's.
    got.reset();
    capture.start([&](quint16 k, quint64 f) { got = {k, f}; });
    KeyEvent own = down(40, commandFlag);
    own.postedByThisApp = true;
    emit source.keyEvent(own);
    EXPECT_FALSE(got.has_value());
    capture.stop();
    EXPECT_FALSE(w.hotkeys.isCapturing());
}

TEST(HotkeyCapture, ARightCtrlPressRecordedForDictationStartsNoDictationLater)
{
    SettingsWorld w;
    RecordingKeySource& source = sourceOf(w.hotkeys);
    w.hotkeys.setupHotkeys();
    int starts = 0;
    QObject::connect(&w.hotkeys, &HotkeyManager::startDictationRequested, [&] { ++starts; });
    DictationHotkeyCapture capture(&w.hotkeys);
    Result got;
    capture.start([&](quint16 k, quint64 f) { got = {k, f}; }, {});
    capture.feedLocal(XK_Control_R, true, 7000);
    capture.feedLocal(XK_Control_R, false, 7100);
    ASSERT_EQ(got, (Result{{63, globeFlag}}));
    // The watcher's copy of the same press and release arrives after the recorder finished.
    emit source.keyEvent(mods(63, globeFlag, true, 7000));
    w.world.clock.advance(std::chrono::milliseconds(400));
    emit source.keyEvent(mods(63, 0, false, 7100));
    EXPECT_EQ(starts, 0);
}

// ---- rows ----------------------------------------------------------------------------------------

TEST(DictationHotkeyRow, DefaultOnlyWhenGivenAndOnlyOutsideEditing)
{
    SettingsWorld w;
    HotkeyRowBase::Actions none{[] {}, [](quint16, quint64) {}, [] {}, {}};
    HotkeyRowBase::Actions withDefault = none;
    withDefault.onResetToDefault = [] {};
    DictationHotkeyRow setup("Recording…", "🌐", false, none, nullptr, &w.hotkeys);
    EXPECT_EQ(rowTexts(&setup), QStringList({"Edit"}));
    DictationHotkeyRow settings("Dictation Hotkey", "🌐", false, withDefault, nullptr, &w.hotkeys);
    EXPECT_EQ(rowTexts(&settings), QStringList({"Edit", "Default"}));
    DictationHotkeyRow editing("Dictation Hotkey", "🌐", true, withDefault, nullptr, &w.hotkeys);
    EXPECT_EQ(rowTexts(&editing), QStringList({"Cancel"}));
    EXPECT_GE(editing.badge()->minimumWidth(), 120);
    EXPECT_EQ(editing.badge()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QStringList hints;
    for (QLabel* l : editing.findChildren<QLabel*>("captureHint"))
        hints << l->text();
    EXPECT_EQ(hints, QStringList({"Release = modifier only", "Press key = modifier+key"}));
}

TEST(DictationHotkeyRow, EditingAgainStartsFromTheEmptyBadgeAndCancelStopsFirst)
{
    SettingsWorld w;
    int captures = 0, cancels = 0;
    bool runningAtCancel = true;
    DictationHotkeyRow* rowPtr = nullptr;
    HotkeyRowBase::Actions actions{[] {}, [&](quint16, quint64) { ++captures; }, [&] {
                                       ++cancels;
                                       runningAtCancel = rowPtr->isCapturing();
                                   },
                                   {}};
    auto row = std::make_unique<DictationHotkeyRow>("Agent Hotkey", "⌥⇧ (hold)", true, actions, nullptr, &w.hotkeys);
    rowPtr = row.get();
    EXPECT_EQ(row->badgeText(), QStringLiteral("Press Right Ctrl or a modifier…"));
    row->handleKeysym(XK_Control_L, true);
    row->handleKeysym(XK_Alt_L, true);
    EXPECT_EQ(row->badgeText(), QStringLiteral("Ctrl+Alt+…"));
    EXPECT_EQ(row->currentDisplay(), QStringLiteral("Ctrl+Alt+…"));
    button(row.get(), "Cancel")->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(runningAtCancel) << "the capture ends before the owner hears of the cancel";
    row->handleKeysym(XK_Alt_L, false);
    row->handleKeysym(XK_Control_L, false);
    EXPECT_EQ(captures, 0);

    // The owner shows the row editing again: a fresh badge, a fresh capture.
    row = std::make_unique<DictationHotkeyRow>("Agent Hotkey", "⌥⇧ (hold)", true, actions, nullptr, &w.hotkeys);
    rowPtr = row.get();
    EXPECT_EQ(row->badgeText(), QStringLiteral("Press Right Ctrl or a modifier…"));
    // A hidden row records nothing; shown again it records.
    row->show();
    row->hide();
    EXPECT_FALSE(row->isCapturing());
    row->show();
    EXPECT_TRUE(row->isCapturing());
    row->handleKeysym(XK_Control_R, true);
    row->handleKeysym(XK_Control_R, false);
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(w.hotkeys.isCapturing());
}

TEST(SettingsHotkeyRow, BadgeAndButtonsFollowTheEditingState)
{
    SettingsWorld w;
    int edits = 0;
    HotkeyRowBase::Actions actions{[&] { ++edits; }, [](quint16, quint64) {}, [] {}, {}};
    SettingsHotkeyRow shown("Stop Hotkey", "⎋", false, actions, nullptr, &w.hotkeys);
    EXPECT_EQ(shown.badgeText(), QStringLiteral("⎋"));
    EXPECT_FALSE(shown.isCapturing());
    EXPECT_FALSE(w.hotkeys.isCapturing());
    button(&shown, "Edit")->click();
    EXPECT_EQ(edits, 1);
    SettingsHotkeyRow editing("Stop Hotkey", "⎋", true, actions, nullptr, &w.hotkeys);
    EXPECT_EQ(editing.badgeText(), QStringLiteral("Press new hotkey..."));
    EXPECT_TRUE(editing.isCapturing());
    EXPECT_TRUE(w.hotkeys.isCapturing());
}

// ---- preset chips ------------------------------------------------------------------------------------

TEST(HotkeyPresetChips, RowsOfFiveSelectionAndTooltips)
{
    SettingsWorld w;
    const struct {
        int count, perRow;
        QList<int> sizes;
    } partitions[] = {{12, 5, {5, 5, 2}}, {6, 5, {5, 1}}, {0, 5, {}}, {5, 5, {5}}, {3, 1, {1, 1, 1}}};
    for (const auto& p : partitions) {
        QList<int> sizes;
        for (const auto& [start, end] : HotkeyPresetChips::rowRanges(p.count, p.perRow))
            sizes << end - start;
        EXPECT_EQ(sizes, p.sizes) << p.count << "/" << p.perRow;
    }
    EXPECT_EQ(HotkeyPresetChips::dictationPresets().size(), 12);
    EXPECT_EQ(HotkeyPresetChips::agentPresets().size(), 6);

    HotkeyPresetChips::Preset picked;
    HotkeyPresetChips::Preset current = HotkeyPresetChips::dictationPresets()[1]; // Right Ctrl (2×)
    HotkeyPresetChips chips(
        HotkeyPresetChips::dictationPresets(),
        [&](const HotkeyPresetChips::Preset& p) { return p.label == current.label; },
        [&](const HotkeyPresetChips::Preset& p) {
            picked = p;
            current = p;
        },
        5, w.world.store());
    EXPECT_EQ(chips.rowSizes(), QList<int>({5, 5, 2}));
    auto check = [&](const QString& selectedLabel) {
        for (QAbstractButton* chip : chips.chips()) {
            const bool selected = chip->text() == selectedLabel;
            EXPECT_EQ(chip->property("selected").toBool(), selected) << chip->text().toStdString();
            EXPECT_EQ(chip->toolTip(), selected ? QStringLiteral("Current hotkey") : "Set hotkey to " + chip->text());
        }
    };
    check("Right Ctrl (2×)");
    chips.chips()[10]->click(); // F5 (toggle)
    EXPECT_EQ(picked.keyCode, 96);
    EXPECT_EQ(picked.modifiers, 0u);
    EXPECT_EQ(picked.triggerStyle, Style::hold);
    check("F5 (toggle)");
    // A selected chip is filled with the accent; the others are not.
    EXPECT_TRUE(chips.chips()[10]->styleSheet().contains(Color::accent(w.world.store()).name()));
    EXPECT_FALSE(chips.chips()[0]->styleSheet().contains(Color::accent(w.world.store()).name()));

    HotkeyPresetChips empty({}, {}, {}, 5, w.world.store());
    EXPECT_TRUE(empty.chips().isEmpty());
    EXPECT_EQ(labelTexts(&empty), QStringList({"QUICK PRESETS"}));
}

// ---- the Hotkeys tab --------------------------------------------------------------------------------

namespace {
struct TabWorld {
    SettingsWorld w;
    HotkeysSettingsTab* tab = nullptr;
    TabWorld()
    {
        w.open();
        tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    }
    HotkeyRowBase* row(const QString& name) { return qobject_cast<HotkeyRowBase*>(tab->rowFor(name)); }
    void edit(const QString& name)
    {
        button(row(name), "Edit")->click();
        SettingsWorld::settleEvents();
    }
    void keys(const QString& name, std::initializer_list<quint32> pressed)
    {
        HotkeyRowBase* r = row(name);
        for (quint32 k : pressed)
            r->handleKeysym(k, true);
        for (auto it = std::rbegin(pressed); it != std::rend(pressed); ++it)
            if (HotkeyRowBase* still = row(name); still == r && r->isCapturing())
                r->handleKeysym(*it, false);
        SettingsWorld::settleEvents();
    }
    QAbstractButton* chip(HotkeyPresetChips* chips, const QString& label)
    {
        for (QAbstractButton* c : chips->chips())
            if (c->text() == label)
                return c;
        return nullptr;
    }
};
}

TEST(HotkeysSettingsTab, SectionsInOrderAndConflictsOnlyWithAConflict)
{
    TabWorld t;
    ASSERT_TRUE(t.tab);
    EXPECT_FALSE(t.tab->conflictsShown());
    const QStringList texts = labelTexts(t.tab->body());
    const QStringList order{"Dictation Hotkey", "Selection Assistant", "AI Chat", "Agent Hotkey", "Hotkeys"};
    int at = -1;
    for (const QString& title : order) {
        const int i = texts.indexOf(title, at + 1);
        EXPECT_GT(i, at) << title.toStdString();
        at = i;
    }
    EXPECT_TRUE(texts.contains(HotkeysSettingsTab::keyLegend()));
    for (const char* name : {"dictation", "selectionAssistant", "chat", "agent", "readAloud", "stop"})
        EXPECT_TRUE(t.row(name)) << name;
    EXPECT_TRUE(qobject_cast<DictationHotkeyRow*>(t.row("dictation")));
    EXPECT_TRUE(qobject_cast<DictationHotkeyRow*>(t.row("agent")));
    EXPECT_TRUE(qobject_cast<SettingsHotkeyRow*>(t.row("selectionAssistant")));
    EXPECT_EQ(t.row("selectionAssistant")->badgeText(), QStringLiteral("Ctrl+Shift+Space"));
    EXPECT_EQ(t.tab->dictationChips()->rowSizes(), QList<int>({5, 5, 2}));
    EXPECT_EQ(t.tab->agentChips()->rowSizes(), QList<int>({5, 1}));
    // No text sends the user to a place of another system.
    for (const QString& line : HotkeysSettingsTab::dictationNotes() + HotkeysSettingsTab::selectionAssistantNotes())
        EXPECT_FALSE(line.contains("System Settings") || line.contains("Mac")) << line.toStdString();
}

TEST(HotkeysSettingsTab, StopOnReadAloudsCombinationIsStoredAndListedAsAConflict)
{
    TabWorld t;
    t.edit("stop");
    t.keys("stop", {XK_Super_L, XK_Shift_L, XK_s});
    EXPECT_EQ(t.w.hotkeys.stopKeyCode(), 1);
    EXPECT_EQ(t.w.hotkeys.stopModifiers(), commandFlag | shiftFlag);
    EXPECT_FALSE(t.tab->editingHotkey());
    ASSERT_TRUE(t.tab->conflictsShown());
    EXPECT_EQ(t.tab->shownConflicts(), QStringList({"Read Aloud and Stop both use Super+Shift+S. Only one of them will fire."}));

    // The reset link puts both back and the conflict goes.
    button(t.tab->body(), "Reset Read Aloud and Stop to defaults (Super+Shift+S, Esc)")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(t.w.hotkeys.stopKeyCode(), escapeKey);
    EXPECT_EQ(t.row("stop")->badgeText(), QStringLiteral("Esc"));
    EXPECT_EQ(t.row("readAloud")->badgeText(), QStringLiteral("Super+Shift+S"));
    EXPECT_FALSE(t.tab->conflictsShown());
}

TEST(HotkeysSettingsTab, AgentEqualToDictationWarnsUntilTheNextAgentEdit)
{
    TabWorld t;
    t.w.hotkeys.updateDictationHotkey(noKey, optionFlag, Style::hold);
    t.edit("agent");
    t.keys("agent", {XK_Alt_L});
    EXPECT_EQ(t.w.hotkeys.agentKeyCode(), noKey);
    EXPECT_EQ(t.w.hotkeys.agentModifiers(), optionFlag);
    const QString warning = "This is the same as your Dictation hotkey. Agent mode would always override dictation.";
    EXPECT_EQ(t.tab->conflictWarning(), warning);
    auto* shown = t.tab->findChild<QLabel*>("agentHotkeyWarning");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisibleTo(t.tab));
    EXPECT_EQ(shown->text(), warning);
    t.edit("agent");
    EXPECT_FALSE(t.tab->conflictWarning());
    EXPECT_FALSE(shown->isVisibleTo(t.tab));
    EXPECT_TRUE(t.row("agent")->isCapturing());
}

TEST(HotkeysSettingsTab, ChatRowGoneWhileOffAndCapturingAgainWhenOn)
{
    TabWorld t;
    t.edit("chat");
    ASSERT_TRUE(t.row("chat")->isCapturing());
    auto* toggle = t.tab->findChild<QCheckBox*>("AI Chat Hotkey");
    ASSERT_TRUE(toggle);
    toggle->click();
    SettingsWorld::settleEvents();
    EXPECT_FALSE(t.row("chat"));
    EXPECT_FALSE(t.w.hotkeys.isCapturing()) << "the removed row's capture ended";
    EXPECT_EQ(t.tab->editingHotkey(), QStringLiteral("chat"));
    toggle->click();
    SettingsWorld::settleEvents();
    ASSERT_TRUE(t.row("chat"));
    EXPECT_TRUE(t.row("chat")->isCapturing());
}

TEST(HotkeysSettingsTab, PresetsNeedTheSameStyleAndAPickKeepsTheCaptureRunning)
{
    TabWorld t;
    t.edit("dictation");
    t.chip(t.tab->dictationChips(), "Right Ctrl (2×)")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(t.w.hotkeys.dictationTriggerStyle(), Style::doubleTap);
    EXPECT_EQ(t.tab->hotkeyDisplayString(), t.w.hotkeys.dictationHotkeyDescription());
    QStringList selected;
    for (QAbstractButton* c : t.tab->dictationChips()->chips())
        if (c->property("selected").toBool())
            selected << c->text();
    EXPECT_EQ(selected, QStringList({"Right Ctrl (2×)"}));
    EXPECT_EQ(t.tab->editingHotkey(), QStringLiteral("dictation"));
    EXPECT_TRUE(t.row("dictation")->isCapturing());

    // A recorded combination is stored held; Right Ctrl alone is the Globe key.
    t.keys("dictation", {XK_Control_R});
    EXPECT_EQ(t.w.hotkeys.dictationKeyCode(), 63);
    EXPECT_EQ(t.w.hotkeys.dictationModifiers(), globeFlag);
    EXPECT_EQ(t.w.hotkeys.dictationTriggerStyle(), Style::hold);
    EXPECT_FALSE(t.tab->editingHotkey());

    // The agent's Default: Option+Shift held.
    t.w.hotkeys.updateAgentHotkey(0, controlFlag | optionFlag, Style::hold);
    button(t.row("agent"), "Default")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(t.w.hotkeys.agentModifiers(), optionFlag | shiftFlag);
    EXPECT_EQ(t.w.hotkeys.agentKeyCode(), noKey);
}

TEST(HotkeysSettingsTab, SelectionAssistantShortcutIsRecordedIntoItsOwnStore)
{
    TabWorld t;
    t.edit("selectionAssistant");
    t.keys("selectionAssistant", {XK_Control_L, XK_Alt_L, XK_space});
    const KeyGrab grab = SelectionAssistantShortcut::storedGrab(t.w.world.store());
    EXPECT_EQ(grab.keyCode, 49);
    EXPECT_EQ(grab.requiredFlags, controlFlag | optionFlag);
    EXPECT_EQ(t.row("selectionAssistant")->badgeText(), QStringLiteral("Ctrl+Alt+Space"));

    // A running shortcut grabs the new combination as soon as it is stored.
    auto source = std::make_unique<RecordingKeySource>();
    RecordingKeySource* s = source.get();
    SelectionAssistantShortcut shortcut(std::move(source), nullptr, &t.w.world.store());
    ASSERT_TRUE(shortcut.start());
    EXPECT_TRUE(s->grabbed(49, controlFlag | optionFlag));
    SelectionAssistantShortcut::store(t.w.world.store(), 40, commandFlag);
    EXPECT_TRUE(s->grabbed(40, commandFlag));
    int presses = 0;
    QObject::connect(&shortcut, &SelectionAssistantShortcut::pressed, [&] { ++presses; });
    emit s->keyEvent(down(40, commandFlag));
    EXPECT_EQ(presses, 1);

    // While a hotkey is recorded the shortcut lets its keys go, as the app wires it, and takes
    // them back once the last capture ends.
    QObject::connect(&t.w.hotkeys, &HotkeyManager::capturingChanged, &shortcut, &SelectionAssistantShortcut::setPaused);
    t.w.hotkeys.beginCapture();
    t.w.hotkeys.beginCapture();
    EXPECT_TRUE(shortcut.isPaused());
    EXPECT_FALSE(s->grabbed(40, commandFlag));
    emit s->keyEvent(down(40, commandFlag));
    EXPECT_EQ(presses, 1) << "a press during the capture is the capture's";
    SelectionAssistantShortcut::store(t.w.world.store(), 41, commandFlag);
    EXPECT_FALSE(s->grabbed(41, commandFlag)) << "a new combination waits for the capture to end";
    t.w.hotkeys.endCapture(0);
    EXPECT_TRUE(shortcut.isPaused()) << "one capture is still running";
    t.w.hotkeys.endCapture(0);
    EXPECT_FALSE(shortcut.isPaused());
    EXPECT_TRUE(s->grabbed(41, commandFlag));
    emit s->keyEvent(down(41, commandFlag));
    EXPECT_EQ(presses, 2);
}

// Whether another program holds the combination is known once the grab has been made: the
// problem comes then, and an answer overtaken by a pause is dropped.
TEST(SelectionAssistantShortcut, ACombinationAnotherProgramHoldsIsReportedOnceTheGrabAnswers)
{
    auto source = std::make_unique<RecordingKeySource>();
    RecordingKeySource* s = source.get();
    s->refuse = {SelectionAssistantShortcut::defaultGrab()};
    SelectionAssistantShortcut shortcut(std::move(source));
    QSignalSpy problems(&shortcut, &SelectionAssistantShortcut::problemChanged);
    ASSERT_TRUE(shortcut.start());
    EXPECT_TRUE(shortcut.isGrabPending());
    ASSERT_TRUE(problems.wait(5000));
    EXPECT_FALSE(shortcut.isGrabPending());
    EXPECT_EQ(shortcut.problem(), QStringLiteral("Another program already uses Ctrl+Shift+Space."));
    EXPECT_EQ(problems.at(0).at(0).toString(), shortcut.problem());

    shortcut.stop();
    // Connected after the shortcut: when this sees an answer, the shortcut has taken it.
    quint64 answered = 0;
    QObject::connect(s, &KeyEventSource::grabsSet, &shortcut, [&](quint64 request, const QList<KeyGrab>&) { answered = request; });
    ASSERT_TRUE(shortcut.start());
    shortcut.setPaused(true); // before the refusal is back
    // Every grab asked for has been answered, the refusal first.
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered == s->requests; }, std::chrono::seconds(5)));
    EXPECT_EQ(shortcut.problem(), QString());
    EXPECT_FALSE(shortcut.isGrabPending());
}

// The values set on the tab live in the shared settings: a relaunch on the same home (fresh
// shared instances) reads them back.
TEST(HotkeysSettingsTab, ValuesSurviveRebuildingTheSharedInstances)
{
    {
        SettingsWorld w;
        SettingsContext c{*w.state, SettingsStore::shared(), HotkeyManager::shared(), w.permissions, w.world.clock, {}, {}, {}, {}, &w.text, {}};
        HotkeyManager::shared().loadHotkeys();
        HotkeysSettingsTab tab(c);
        auto row = [&](const QString& name) { return qobject_cast<HotkeyRowBase*>(tab.rowFor(name)); };
        for (QAbstractButton* chip : tab.agentChips()->chips())
            if (chip->text() == "Ctrl+Shift (2×)")
                chip->click();
        button(row("stop"), "Edit")->click();
        SettingsWorld::settleEvents();
        row("stop")->handleKeysym(XK_F6, true);
        SettingsWorld::settleEvents();
        button(row("selectionAssistant"), "Edit")->click();
        SettingsWorld::settleEvents();
        row("selectionAssistant")->handleKeysym(XK_Super_L, true);
        row("selectionAssistant")->handleKeysym(XK_j, true);
        SettingsWorld::settleEvents();
        tab.findChild<QCheckBox*>("AI Chat Hotkey")->click();
        SettingsWorld::settleEvents();
    }
    SharedRegistry::reset();
    HotkeyManager& again = HotkeyManager::shared();
    again.loadHotkeys();
    EXPECT_EQ(again.agentModifiers(), controlFlag | shiftFlag);
    EXPECT_EQ(again.agentTriggerStyle(), Style::doubleTap);
    EXPECT_EQ(again.stopKeyCode(), 97);
    EXPECT_EQ(again.stopModifiers(), 0u);
    EXPECT_FALSE(again.chatHotkeyEnabled());
    const KeyGrab grab = SelectionAssistantShortcut::storedGrab(SettingsStore::shared());
    EXPECT_EQ(grab.keyCode, 38);
    EXPECT_EQ(grab.requiredFlags, commandFlag);
}

TEST(HowThisWorks, ThePopupStaysOnTheScreenAboveAButtonNearItsBottom)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize button(120, 24), popup(380, 300);
    struct Case {
        const char* where;
        QPoint button;
        QPoint expected;
    };
    const Case cases[] = {
        {"room below: under the button, right edges aligned", QPoint(700, 200), QPoint(440, 224)},
        {"near the bottom: above the button", QPoint(700, 700), QPoint(440, 400)},
        {"at the left edge: moved right into the screen", QPoint(10, 200), QPoint(0, 224)},
    };
    for (const Case& c : cases) {
        const QPoint at = HowThisWorksButton::placement(c.button, button, popup, screen);
        EXPECT_EQ(at, c.expected) << c.where;
        EXPECT_TRUE(screen.contains(QRect(at, popup))) << c.where;
    }
    const QPoint tall = HowThisWorksButton::placement(QPoint(700, 790), button, QSize(380, 900), screen);
    EXPECT_EQ(tall.y(), 0) << "taller than the screen: from its top";
}
