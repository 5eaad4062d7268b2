// The Hotkeys and Permissions tabs, the Keyboard Shortcuts sheet and the tray's shortcut texts on
// Wayland desktops, each run by its own entry inside scripts/wayland-session, as a Wayland client of
// the compositor: KDE Plasma (a headless KWin: the keys its GlobalShortcuts portal holds for
// Quorvel), GNOME (a headless mutter: the custom shortcut it runs) and sway (the lines for its
// configuration). Only what acts on each desktop is shown, whole at the Settings window's default
// size and filling a 1280x800 screen.

#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "Platform/AppInstanceService.h"
#include "Platform/KeyCodes.h"
#include "Platform/SwayConfig.h"
#include "UI/Kit/DesktopShortcutOffer.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "Platform/PermissionProbes.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/KeyboardShortcutsView.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/TranscriptBox.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QWindow>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "SettingsWorld.h"

using namespace std::chrono_literals;
using namespace KeyCodes;

namespace {

/// Runs `check` with the window at its default size, then filling a 1280x800 screen, once the
/// window has that size.
void atEachSize(SettingsView& view, const std::function<void(const char* size)>& check)
{
    struct Size {
        const char* name;
        QSize size;
    };
    for (const Size& s : {Size{"default", view.size()}, Size{"1280x800", QSize(1280, 800)}}) {
        SCOPED_TRACE(s.name);
        view.resize(s.size);
        SettingsWorld::settleEvents();
        // A configure the compositor sent before it saw the request can carry the old size, and
        // the window takes it (measured on a loaded mutter: the window went to 1280x800 and back
        // to 900x600): the size is asked for again until the window has it.
        auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(TestSupport::waitFor([&] {
            if (view.size() == s.size)
                return true;
            if (std::chrono::steady_clock::now() - asked > 1s) {
                view.resize(s.size);
                asked = std::chrono::steady_clock::now();
            }
            return false;
        }, 30s))
            << "the window is " << view.width() << "x" << view.height() << ", its surface " << view.windowHandle()->width() << "x"
            << view.windowHandle()->height() << ", state " << int(view.windowHandle()->windowStates()) << ", visible " << view.isVisible();
        check(s.name);
    }
}

/// Whole: as tall as its wrapped text needs, inside the tab's visible part.
void expectWholeIn(QAbstractScrollArea* tab, QLabel* label)
{
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    const QRect inView(label->mapTo(tab->viewport(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(tab->viewport()->rect().contains(inView)) << "label at " << inView.x() << "," << inView.y() << " " << inView.width() << "x"
                                                          << inView.height() << " in a viewport of " << tab->viewport()->width() << "x"
                                                          << tab->viewport()->height();
}

/// The window as it paints itself (headless KWin and mutter have no screenshot), saved beside
/// the app's other screenshots as `<name>.png`.
QImage saveWindow(QWidget& view, const QString& name)
{
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    QImage image = view.grab().toImage();
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    return image;
}

/// The Hotkeys tab on `desktop` at `size`: at its top `labels` whole and the window, saved as
/// `settings-hotkeys-<desktop>-<size>`, looking right; with a `note` further down, scrolled to
/// it and it whole, saved as `settings-hotkeys-<desktop>-note-<size>`.
void expectHotkeysTabWhole(SettingsView& view, QScrollArea* tab, const QList<QLabel*>& labels, QLabel* note, const QString& desktop,
                           const char* size)
{
    tab->verticalScrollBar()->setValue(0);
    SettingsWorld::settleEvents();
    for (QLabel* label : labels)
        expectWholeIn(tab, label);
    const QImage image = saveWindow(view, QStringLiteral("settings-hotkeys-%1-%2").arg(desktop, QString::fromLatin1(size)));
    Screenshots::expectLooksRight(image, Color::accent(), size);
    if (!note)
        return;
    tab->ensureWidgetVisible(note);
    SettingsWorld::settleEvents();
    expectWholeIn(tab, note);
    saveWindow(view, QStringLiteral("settings-hotkeys-%1-note-%2").arg(desktop, QString::fromLatin1(size)));
}

/// The shortcuts sheet as shown on this desktop: `shown` rows with their badges (an empty
/// text: no badge), none of `absent`, and no tip that sends the user to a key nothing runs.
void expectSheet(KeyboardShortcutsView& sheet, const QList<std::pair<const char*, QString>>& shown, const QList<const char*>& absent,
                 const QString& screenshot)
{
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    SettingsWorld::settleEvents();
    for (const auto& [action, keys] : shown) {
        SCOPED_TRACE(action);
        EXPECT_EQ(sheet.shownShortcut(QString::fromLatin1(action)).toStdString(), keys.toStdString());
    }
    for (const char* action : absent) {
        for (QLabel* label : sheet.findChildren<QLabel*>())
            EXPECT_NE(label->text(), QString::fromLatin1(action)) << "the sheet lists " << action;
    }
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("Esc"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QLatin1String("Right Ctrl"))) << label->text().toStdString();
        if (label->objectName() == QLatin1String("tip"))
            EXPECT_FALSE(label->text().contains(QLatin1String("Customize shortcuts in Settings"))) << label->text().toStdString();
    }
    const QImage image = saveWindow(sheet, screenshot);
    Screenshots::expectLooksRight(image, Color::accent(), qPrintable(screenshot));
}

/// The documentation's Getting Started page: its Keyboard Shortcuts card lists `keys` (in
/// order: dictation, then the others that act here) and no Stop All row, whose Escape nothing
/// runs on Wayland.
void expectDocumentationKeys(HotkeyManager& hotkeys, const QStringList& keys)
{
    DocumentationView docs(hotkeys, BuildInfo::current());
    QStringList shown;
    bool stopRow = false;
    for (QLabel* label : docs.findChildren<QLabel*>()) {
        if (keys.contains(label->text()))
            shown << label->text();
        stopRow |= label->text().startsWith(QLatin1String("Stop All"));
    }
    EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(), keys.join(QStringLiteral(", ")).toStdString());
    EXPECT_FALSE(stopRow) << "the documentation lists Stop All's key";
}

}

TEST(HotkeysKWin, TheDesktopsKeysShowWhole)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("kwin"))
        GTEST_SKIP() << "runs inside scripts/wayland-session kwin";
    ASSERT_EQ(DesktopSession::current().hotkeyRoute(), DesktopSession::HotkeyRoute::shortcutsPortal);
    ASSERT_EQ(QGuiApplication::platformName(), QString("wayland"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    // Keys the desktop can bind (a key with modifiers), so that it holds all four.
    w.world.store().setInt("dictationKeyCode", 2); // D
    w.world.store().setInt("dictationModifiers", qint64(controlFlag | shiftFlag));
    w.world.store().setInt("agentKeyCode", 5); // G
    w.world.store().setInt("agentModifiers", qint64(controlFlag | optionFlag));
    w.world.store().setInt("chatKeyCode", 4); // H
    w.world.store().setInt("chatModifiers", qint64(controlFlag | optionFlag));
    w.world.store().setInt("readAloudKeyCode", 15); // R
    w.world.store().setInt("readAloudModifiers", qint64(controlFlag | optionFlag));
    w.hotkeys.loadHotkeys();

    // Opened before the desktop has bound anything: the tab and the main window's dictation
    // title follow the portal as it answers.
    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_NE(tab, nullptr);
    ScreenServices services;
    services.useHotkeys(w.hotkeys);
    AppState& state = *w.state;
    DictationView dictationTab({state.dictationStatus(), state, state.permissionStatus(), state.meetingState(), state.modelSelection(),
                                state.windowState(), state.modelDownloads()},
                               services);
    auto* title = dictationTab.findChild<QLabel*>(QStringLiteral("dictationTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Press your dictation shortcut to dictate");
    w.hotkeys.setupHotkeys();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.hotkeys.desktopChatTrigger().isEmpty(); }, 30s)) << w.hotkeys.unavailableReason().toStdString();
    ASSERT_FALSE(w.hotkeys.desktopDictationTrigger().isEmpty());
    EXPECT_EQ(title->text(), QStringLiteral("Press %1 to dictate").arg(w.hotkeys.desktopDictationTrigger()));
    EXPECT_EQ(dictationTab.transcriptBox()->pressHint(), QStringLiteral("Press %1 or click Start Dictation").arg(w.hotkeys.desktopDictationTrigger()));

    // The keys KDE holds, as its portal describes them, and nothing of the app's own rows,
    // presets or conflicts, which bind nothing there.
    const std::pair<const char*, QString> held[] = {{"dictation", w.hotkeys.desktopDictationTrigger()},
                                                   {"agent", w.hotkeys.desktopAgentTrigger()},
                                                   {"readAloud", w.hotkeys.desktopReadAloudTrigger()},
                                                   {"chat", w.hotkeys.desktopChatTrigger()}};
    for (const auto& [name, keys] : held) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(keys.isEmpty());
        QLabel* label = tab->desktopKeysLabel(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), keys.toStdString());
    }
    for (const char* name : {"dictation", "selectionAssistant", "chat", "agent", "readAloud", "stop"})
        EXPECT_EQ(tab->rowFor(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(tab->dictationChips(), nullptr);
    EXPECT_FALSE(tab->conflictsShown());
    auto* problem = tab->findChild<QLabel*>(QStringLiteral("desktopShortcutsProblem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isVisibleTo(tab)) << problem->text().toStdString();
    auto* note = tab->findChild<QLabel*>(QStringLiteral("desktopOnlyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), HotkeysSettingsTab::noShortcutNote(QStringLiteral("KDE Plasma"), {QStringLiteral("Selection Assistant"), QStringLiteral("Stop")}));
    auto* where = tab->findChild<QLabel*>(QStringLiteral("desktopShortcutsWhere"));
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(where->text().contains(QLatin1String("System Settings, Shortcuts"))) << where->text().toStdString();

    // The modes KDE allows: a press and a release each come, so a double press works as well
    // as a hold. Picking one keeps the keys and changes how the desktop's presses count.
    for (QComboBox* picker : {tab->dictationModePicker(), tab->agentModePicker()}) {
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->count(), 2);
        EXPECT_EQ(picker->currentData().toString(), QStringLiteral("hold"));
    }
    const int doubleTap = tab->dictationModePicker()->findData(QStringLiteral("doubleTap"));
    tab->dictationModePicker()->setCurrentIndex(doubleTap);
    emit tab->dictationModePicker()->activated(doubleTap);
    EXPECT_EQ(w.hotkeys.dictationTriggerStyle(), HotkeyManager::DictationTriggerStyle::doubleTap);
    EXPECT_EQ(w.hotkeys.dictationKeyCode(), 2);
    EXPECT_EQ(w.hotkeys.dictationModifiers(), controlFlag | shiftFlag);
    int starts = 0;
    QObject::connect(&w.hotkeys, &HotkeyManager::startDictationRequested, [&] { ++starts; });
    w.hotkeys.desktopDictationKey(true); // one press: nothing in this mode
    w.hotkeys.desktopDictationKey(false);
    EXPECT_EQ(starts, 0);
    w.hotkeys.desktopDictationKey(true); // the second, at once: starts
    w.hotkeys.desktopDictationKey(false);
    EXPECT_EQ(starts, 1);

    // The user gives the dictation shortcut other keys in System Settings, which hands them to
    // KDE's shortcut daemon as here: the tab shows the new keys while it is open.
    QDBusMessage change = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                                         QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setForeignShortcut"));
    change << QStringList{QStringLiteral("quorvel_shortcuts"), QStringLiteral("dictation"), QString(), QString()}
           << QVariant::fromValue(QList<int>{int(Qt::CTRL | Qt::ALT | Qt::Key_K)});
    const QDBusMessage changed = QDBusConnection::sessionBus().call(change, QDBus::Block, 30000);
    ASSERT_NE(changed.type(), QDBusMessage::ErrorMessage) << changed.errorMessage().toStdString();
    QLabel* dictationKeys = tab->desktopKeysLabel(QStringLiteral("dictation"));
    const QString before = held[0].second;
    EXPECT_TRUE(TestSupport::waitFor([&] { return dictationKeys->text() != before; }, 30s)) << dictationKeys->text().toStdString();
    EXPECT_EQ(dictationKeys->text().toStdString(), w.hotkeys.desktopDictationTrigger().toStdString());
    EXPECT_TRUE(dictationKeys->text().contains(QLatin1Char('K'))) << dictationKeys->text().toStdString();
    EXPECT_EQ(title->text(), QStringLiteral("Press %1 to dictate").arg(dictationKeys->text()));
    EXPECT_EQ(dictationTab.transcriptBox()->pressHint(), QStringLiteral("Press %1 or click Start Dictation").arg(dictationKeys->text()));

    atEachSize(view, [&](const char* size) {
        QList<QLabel*> labels;
        for (const auto& [name, keys] : held)
            labels << tab->desktopKeysLabel(QString::fromLatin1(name));
        labels << where;
        expectHotkeysTabWhole(view, tab, labels, note, QStringLiteral("kde"), size);
    });

    // The shortcuts sheet and the tray show the keys KDE holds, and no key for what nothing runs
    // there: no Stop All row with Escape, no Selection Assistant.
    using H = HotkeyManager::Hotkey;
    EXPECT_EQ(w.hotkeys.shortcutHere(H::dictation).value_or("none").toStdString(), w.hotkeys.desktopDictationTrigger().toStdString());
    EXPECT_EQ(w.hotkeys.shortcutHere(H::readAloud).value_or("none").toStdString(), w.hotkeys.desktopReadAloudTrigger().toStdString());
    EXPECT_FALSE(w.hotkeys.shortcutHere(H::stop).has_value());
    EXPECT_FALSE(w.hotkeys.shortcutHere(H::selectionAssistant).has_value());
    KeyboardShortcutsView sheet(w.hotkeys);
    expectSheet(sheet, {{"Start Dictation (Direct Mode)", w.hotkeys.desktopDictationTrigger()},
                        {"Start Dictation (Agent Mode)", w.hotkeys.desktopAgentTrigger()},
                        {"Read Selection", w.hotkeys.desktopReadAloudTrigger()}},
                {"Stop All", "Selection Assistant"}, "settings-shortcuts-sheet-kde");
    expectDocumentationKeys(w.hotkeys, {w.hotkeys.desktopDictationTrigger(), w.hotkeys.desktopAgentTrigger(), w.hotkeys.desktopReadAloudTrigger()});
}

// The Hotkeys tab on GNOME (a headless mutter, as a Wayland client; GNOME's settings in dconf on
// the session's bus): the offer to add the dictation toggle to GNOME's custom shortcuts, pressed
// as the user would. It says which keys GNOME then holds, the desktop's own settings hold the
// entry (read back by another process), and the tab shows it whole at the window's default size
// and on a 1280x800 screen; a tab opened afterwards finds it and offers nothing more. The app's
// own keys and presets, which bind nothing there, are not shown.
TEST(HotkeysGnome, OffersTheCustomShortcutAndShowsTheKeysGnomeHolds)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "runs inside scripts/wayland-session mutter";
    ASSERT_EQ(DesktopSession::current().hotkeyRoute(), DesktopSession::HotkeyRoute::customCommand);
    ASSERT_EQ(QGuiApplication::platformName(), QString("wayland"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_NE(tab, nullptr);
    auto* offer = tab->findChild<DesktopShortcutOffer*>();
    ASSERT_NE(offer, nullptr) << "no offer on GNOME";
    // GNOME runs only the dictation toggle: none of the app's own keys, presets or trigger
    // styles act there, so none is shown, and the tab says what does not act.
    for (const char* name : {"dictation", "selectionAssistant", "chat", "agent", "readAloud", "stop"})
        EXPECT_EQ(tab->rowFor(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(tab->dictationChips(), nullptr);
    EXPECT_EQ(tab->agentChips(), nullptr);
    EXPECT_FALSE(tab->conflictsShown());
    for (QLabel* label : tab->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1String("Right Ctrl"))) << label->text().toStdString();
    auto* note = tab->findChild<QLabel*>(QStringLiteral("desktopOnlyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), HotkeysSettingsTab::desktopOnlyNote(QStringLiteral("GNOME")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return offer->state() != DesktopShortcutOffer::State::checking; }, 30s));
    ASSERT_EQ(offer->state(), DesktopShortcutOffer::State::absent) << offer->statusText().toStdString();
    // The default dictation key (Right Ctrl) can't be a GNOME shortcut: the one GNOME leaves free.
    EXPECT_TRUE(offer->statusText().contains(QLatin1String("Ctrl+Alt+D"))) << offer->statusText().toStdString();
    ASSERT_TRUE(offer->addButton()->isVisible());
    const QImage offered = saveWindow(view, QStringLiteral("settings-hotkeys-gnome-offer"));
    Screenshots::expectLooksRight(offered, Color::accent(), "the offer");
    QTest::mouseClick(offer->addButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return offer->state() == DesktopShortcutOffer::State::held
                                                  || offer->state() == DesktopShortcutOffer::State::failed; }, 30s));
    ASSERT_EQ(offer->state(), DesktopShortcutOffer::State::held) << offer->findChild<QLabel*>("desktopShortcutProblem")->text().toStdString();
    EXPECT_TRUE(offer->statusText().contains(QLatin1String("GNOME holds the dictation shortcut: Ctrl+Alt+D"))) << offer->statusText().toStdString();
    EXPECT_FALSE(offer->addButton()->isVisible());
    QProcess read;
    read.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"), QStringLiteral("custom-keybindings")});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(read.readAllStandardOutput().trimmed().toStdString(), "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvel/']");

    atEachSize(view, [&](const char* size) {
        auto* status = offer->findChild<QLabel*>(QStringLiteral("desktopShortcutStatus"));
        ASSERT_NE(status, nullptr);
        expectHotkeysTabWhole(view, tab, {status, note}, nullptr, QStringLiteral("gnome"), size);
    });

    // Opened again, the tab finds GNOME's entry.
    DesktopShortcutOffer again(DesktopShortcutCalls::system());
    ASSERT_TRUE(TestSupport::waitFor([&] { return again.state() != DesktopShortcutOffer::State::checking; }, 30s));
    EXPECT_EQ(again.state(), DesktopShortcutOffer::State::held) << again.statusText().toStdString();
    EXPECT_FALSE(again.addButton()->isVisibleTo(&again));
}

// The Keyboard Shortcuts sheet and the tray's shortcut texts on GNOME: its custom shortcut runs
// the dictation toggle and nothing else, so the sheet lists that alone (with no keys of the app's:
// GNOME holds them) and says a press starts and the next one ends; no Escape for Stop All.
TEST(HotkeysGnome, TheShortcutsSheetShowsOnlyTheDictationToggle)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "runs inside scripts/wayland-session mutter";
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    using H = HotkeyManager::Hotkey;
    EXPECT_EQ(w.hotkeys.shortcutHere(H::dictation).value_or("none").toStdString(), "");
    for (H idle : {H::agent, H::readAloud, H::stop, H::chat, H::selectionAssistant})
        EXPECT_FALSE(w.hotkeys.shortcutHere(idle).has_value()) << int(idle);
    KeyboardShortcutsView sheet(w.hotkeys);
    expectSheet(sheet, {{"Start Dictation (Direct Mode)", QString()}},
                {"Start Dictation (Agent Mode)", "Stop All", "Read Selection", "Selection Assistant"}, QStringLiteral("settings-shortcuts-sheet-gnome"));
    const auto items = KeyboardShortcutsView::items(w.hotkeys, {});
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().description.toStdString(), "Press to start, press again to stop. Its keys are GNOME's custom shortcut's.");
    const QStringList tips = KeyboardShortcutsView::tips(w.hotkeys);
    EXPECT_EQ(tips.value(0).toStdString(), "Press the dictation shortcut to speak, press it again to finish.");
    for (const QString& tip : tips)
        EXPECT_FALSE(tip.contains(QLatin1String("Hold")) || tip.contains(QLatin1String("Double-tap"))) << tip.toStdString();
}

// The Permissions tab on GNOME (headless mutter, as a Wayland client): the accessibility row says
// what accessibility does on GNOME (not the hotkeys), shown whole at the window's default size
// and on a 1280x800 screen.
TEST(PermissionsGnome, AccessibilityRowSaysWhatItIsFor)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "runs inside scripts/wayland-session mutter";
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    // The real probe's answer on this session, shown as the app would show it.
    w.probeAnswers.insert(QStringLiteral("inputMonitoring"), PermissionProbes::inputMonitoring());
    w.permissions.checkAllPermissions();
    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    ASSERT_NE(tab, nullptr);
    const QString purpose = PermissionInfo(PermissionType::accessibility).shortDescription;
    EXPECT_EQ(purpose, QStringLiteral("Required for inserting text and knowing the app you are in (not for hotkeys)"));
    // GNOME sees the custom shortcut's keys itself: Quorvel watches none, so the row says it is
    // not needed, and the probe finds nothing missing on a session with no X11 display.
    const QString watched = PermissionInfo(PermissionType::inputMonitoring).shortDescription;
    EXPECT_EQ(watched, QStringLiteral("Not needed on GNOME: its custom shortcut runs Quorvel's dictation toggle"));
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    EXPECT_EQ(w.probeAnswers.value(QStringLiteral("inputMonitoring")).toStdString(), "");
    auto* keysAction = tab->findChild<QPushButton*>(QStringLiteral("action:inputMonitoring"));
    ASSERT_NE(keysAction, nullptr);
    EXPECT_EQ(keysAction->text().toStdString(), "Settings") << "asks the user to grant what GNOME does not gate";
    QLabel* row = nullptr;
    QLabel* keysRow = nullptr;
    for (QLabel* label : tab->findChildren<QLabel*>()) {
        if (label->text() == purpose)
            row = label;
        if (label->text() == watched)
            keysRow = label;
        EXPECT_FALSE(label->text().contains(QLatin1String("improves hotkey reliability"))) << label->text().toStdString();
    }
    ASSERT_NE(row, nullptr) << "the accessibility row does not say what it is for";
    ASSERT_NE(keysRow, nullptr) << "the input monitoring row does not say what GNOME does";
    atEachSize(view, [&](const char* size) {
        SettingsWorld::settleEvents();
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << "the row's text loses a line";
        EXPECT_EQ(row->visibleRegion().boundingRect(), row->rect()) << "the row's text is cut off";
        // Further down the tab: whole once scrolled to.
        tab->ensureWidgetVisible(keysRow);
        SettingsWorld::settleEvents();
        EXPECT_GE(keysRow->height(), keysRow->heightForWidth(keysRow->width())) << "the input monitoring row loses a line";
        EXPECT_EQ(keysRow->visibleRegion().boundingRect(), keysRow->rect()) << "the input monitoring row is cut off";
        saveWindow(view, QStringLiteral("settings-permissions-gnome-keys-%1").arg(QString::fromLatin1(size)));
        tab->verticalScrollBar()->setValue(0);
        SettingsWorld::settleEvents();
        const QImage image = saveWindow(view, QStringLiteral("settings-permissions-gnome-%1").arg(QString::fromLatin1(size)));
        Screenshots::expectLooksRight(image, Color::accent(), size);
    });
}

namespace {
/// sway's answer to one command over its IPC (swaymsg): whether it took it, and its error.
std::pair<bool, QString> swayCommand(const QString& command)
{
    QProcess msg;
    msg.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), DesktopSession::current().swaySocket, QStringLiteral("--"), command});
    if (!msg.waitForFinished(30000))
        return {false, QStringLiteral("swaymsg did not answer")};
    const QJsonArray answers = QJsonDocument::fromJson(msg.readAllStandardOutput()).array();
    const QJsonObject answer = answers.first().toObject();
    return {answers.size() == 1 && answer.value(QStringLiteral("success")).toBool(), answer.value(QStringLiteral("error")).toString()};
}

/// What the command of one bindsym line asks a running Quorvel for.
AppInstanceService::Request requestOf(const QString& line)
{
    const qsizetype exec = line.indexOf(QLatin1String(" exec "));
    return AppInstanceService::parseArguments(QProcess::splitCommand(line.mid(exec + 6)));
}
}

// The Hotkeys tab on sway (headless, as a Wayland client): only what sway's configuration binds
// acts, so the tab shows the lines for it and what each does, and none of the app's own rows.
// Each line is given to the running sway as it stands, which takes it, and its command asks
// Quorvel for what the line says it does. Shown whole at the window's default size and on a
// 1280x800 screen; the shortcuts sheet lists the dictation key and the read-selection command
// only, with no keys of the app's (sway holds them), and no Escape for Stop All.
TEST(HotkeysSway, ShowsTheLinesForSwaysConfigurationAndWhatEachDoes)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("sway"))
        GTEST_SKIP() << "runs inside scripts/wayland-session sway";
    ASSERT_EQ(DesktopSession::current().hotkeyRoute(), DesktopSession::HotkeyRoute::compositorBinding);
    ASSERT_EQ(QGuiApplication::platformName(), QString("wayland"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    w.hotkeys.loadHotkeys();
    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_NE(tab, nullptr);
    for (const char* name : {"dictation", "selectionAssistant", "chat", "agent", "readAloud", "stop"})
        EXPECT_EQ(tab->rowFor(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(tab->dictationChips(), nullptr);
    EXPECT_EQ(tab->agentModePicker(), nullptr) << "sway runs no agent key";
    EXPECT_FALSE(tab->conflictsShown());

    // The default keys: Right Ctrl for dictation, Super+Shift+S to read the selection.
    auto* dictation = tab->findChild<QLabel*>(QStringLiteral("bindingLines:dictation"));
    auto* read = tab->findChild<QLabel*>(QStringLiteral("bindingLines:readAloud"));
    auto* dictationDoes = tab->findChild<QLabel*>(QStringLiteral("bindingDoes:dictation"));
    auto* readDoes = tab->findChild<QLabel*>(QStringLiteral("bindingDoes:readAloud"));
    for (QLabel* label : {dictation, read, dictationDoes, readDoes})
        ASSERT_NE(label, nullptr);
    const QStringList lines = dictation->text().split(QLatin1Char('\n')) + read->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines, QStringList({QStringLiteral("bindsym --no-repeat Control_R exec ") + AppInstanceService::commandLine(QStringLiteral("--dictation-key-down")),
                                  QStringLiteral("bindsym --release Control_R exec ") + AppInstanceService::commandLine(QStringLiteral("--dictation-key-up")),
                                  QStringLiteral("bindsym Mod4+Shift+s exec ") + AppInstanceService::commandLine(QStringLiteral("--read-selection"))}));
    for (const QString& line : lines) {
        const auto [taken, error] = swayCommand(line);
        EXPECT_TRUE(taken) << line.toStdString() << ": " << error.toStdString();
    }
    EXPECT_EQ(requestOf(lines.value(0)).dictationKey, std::optional<bool>(true));
    EXPECT_EQ(requestOf(lines.value(1)).dictationKey, std::optional<bool>(false));
    EXPECT_TRUE(requestOf(lines.value(2)).readSelection);
    EXPECT_EQ(dictationDoes->text(), QStringLiteral("The dictation key: %1.").arg(HotkeyManager::desktopKeyBehaviour(HotkeyManager::DictationTriggerStyle::hold)));
    EXPECT_EQ(readDoes->text().toStdString(), "Reads the selected text aloud.");
    auto* note = tab->findChild<QLabel*>(QStringLiteral("desktopOnlyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), HotkeysSettingsTab::noShortcutNote(QStringLiteral("sway"), {QStringLiteral("Agent"), QStringLiteral("Selection Assistant"),
                                                                                      QStringLiteral("AI Chat"), QStringLiteral("Stop")}));

    // The --release line tells the key's release: both modes act, and the lines say which.
    QComboBox* mode = tab->dictationModePicker();
    ASSERT_NE(mode, nullptr);
    const int doubleTap = mode->findData(QStringLiteral("doubleTap"));
    mode->setCurrentIndex(doubleTap);
    emit mode->activated(doubleTap);
    EXPECT_EQ(w.hotkeys.dictationTriggerStyle(), HotkeyManager::DictationTriggerStyle::doubleTap);
    EXPECT_EQ(dictationDoes->text(),
              QStringLiteral("The dictation key: %1.").arg(HotkeyManager::desktopKeyBehaviour(HotkeyManager::DictationTriggerStyle::doubleTap)));
    emit mode->activated(mode->findData(QStringLiteral("hold")));

    // sway tiles a new window over the whole output: floating, it takes the window's own size,
    // as a user's rule for dialogs would have it.
    const auto [floated, why] = swayCommand(QStringLiteral("[pid=%1] floating enable").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(floated) << why.toStdString();
    view.resize(900, 600);
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.size() == QSize(900, 600); }, 30s)) << view.width() << "x" << view.height();
    atEachSize(view, [&](const char* size) {
        expectHotkeysTabWhole(view, tab, {dictation, read, dictationDoes, readDoes}, note, QStringLiteral("sway"), size);
    });

    using H = HotkeyManager::Hotkey;
    for (H acts : {H::dictation, H::readAloud})
        EXPECT_EQ(w.hotkeys.shortcutHere(acts).value_or("none").toStdString(), "") << int(acts);
    for (H idle : {H::agent, H::stop, H::chat, H::selectionAssistant})
        EXPECT_FALSE(w.hotkeys.shortcutHere(idle).has_value()) << int(idle);
    for (const KeyboardShortcutsView::Item& item : KeyboardShortcutsView::items(w.hotkeys, {}))
        if (item.shortcut.isEmpty())
            EXPECT_TRUE(item.description.endsWith(QLatin1String("Its keys are the ones sway's configuration binds to it."))) << item.description.toStdString();
    KeyboardShortcutsView sheet(w.hotkeys);
    expectSheet(sheet, {{"Start Dictation (Direct Mode)", QString()}, {"Read Selection", QString()}},
                {"Start Dictation (Agent Mode)", "Stop All", "Selection Assistant"}, QStringLiteral("settings-shortcuts-sheet-sway"));
    expectDocumentationKeys(w.hotkeys, {QStringLiteral("sway's shortcut"), QStringLiteral("sway's shortcut")});

    // sway's configuration has none of the lines yet, and the tab says so. Once the user has
    // added them (the read-selection line with sway's own $mod) and reloaded sway, the tab, the
    // sheet and the main window name the keys sway binds, read back from sway itself.
    auto* dictationHeld = tab->findChild<QLabel*>(QStringLiteral("bindingHeld:dictation"));
    auto* readHeld = tab->findChild<QLabel*>(QStringLiteral("bindingHeld:readAloud"));
    ASSERT_NE(dictationHeld, nullptr);
    ASSERT_NE(readHeld, nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.hotkeys.compositorBindings().has_value(); }, 30s));
    EXPECT_EQ(dictationHeld->text().toStdString(), "sway's configuration has no line for this yet.");
    // The Permissions screen's help for the keys: the lines to add, with the user's own keys.
    const auto keySteps = [&] { return PermissionInfo(PermissionType::inputMonitoring, DesktopSession::current(), w.hotkeys).howToEnable; };
    EXPECT_EQ(keySteps().mid(1, 2), lines.mid(0, 2)) << keySteps().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(keySteps().join(QLatin1Char('\n')).contains(QLatin1String(" KEY"))) << keySteps().join(QLatin1Char('\n')).toStdString();
    {
        const auto granted = [] { return QString(); };
        PermissionsManager permissions({granted, granted, granted, granted});
        PermissionHelpView help(PermissionType::inputMonitoring, &permissions);
        help.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
        SettingsWorld::settleEvents();
        Screenshots::expectLooksRight(saveWindow(help, QStringLiteral("permission-help-keys-sway")), Color::accent(), "sheet");
        // Its steps, further down: each line whole.
        auto* scroll = help.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        SettingsWorld::settleEvents();
        saveWindow(help, QStringLiteral("permission-help-keys-sway-steps"));
    }
    QFile config(qEnvironmentVariable("QUORVEL_WAYLAND_SWAY_CONFIG"));
    ASSERT_TRUE(config.open(QIODevice::Append)) << config.fileName().toStdString();
    QString readLine = lines.value(2);
    readLine.replace(QLatin1String("Mod4+"), QLatin1String("$mod+"));
    config.write((QStringList{QStringLiteral("set $mod Mod4"), lines.value(0), lines.value(1), readLine}.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    config.close();
    const auto [reloaded, reloadError] = swayCommand(QStringLiteral("reload"));
    ASSERT_TRUE(reloaded) << reloadError.toStdString();
    w.hotkeys.readCompositorBindings(); // as the tab does each time it opens
    EXPECT_TRUE(TestSupport::waitFor([&] { return dictationHeld->text().contains(QLatin1String("binds it")); }, 30s)) << dictationHeld->text().toStdString();
    EXPECT_EQ(dictationHeld->text().toStdString(), "sway's configuration binds it to Right Ctrl.");
    EXPECT_EQ(readHeld->text().toStdString(), "sway's configuration binds it to Super+Shift+S.");
    // ... and, once sway binds them, what it holds: nothing is left to add.
    EXPECT_EQ(keySteps().value(0).toStdString(), "Nothing to add: sway's configuration binds Quorvel's dictation key to Right Ctrl");
    EXPECT_EQ(keySteps().value(1).toStdString(), "Read Aloud is bound to Super+Shift+S");
    EXPECT_EQ(w.hotkeys.shortcutHere(H::dictation).value_or("none").toStdString(), "Right Ctrl");
    EXPECT_EQ(w.hotkeys.shortcutHere(H::readAloud).value_or("none").toStdString(), "Super+Shift+S");
    EXPECT_EQ(sheet.shownShortcut(QStringLiteral("Start Dictation (Direct Mode)")).toStdString(), "Right Ctrl");
    EXPECT_EQ(sheet.shownShortcut(QStringLiteral("Read Selection")).toStdString(), "Super+Shift+S");
    SettingsWorld::settleEvents();
    tab->verticalScrollBar()->setValue(0);
    SettingsWorld::settleEvents();
    for (QLabel* label : {dictationHeld, readHeld})
        expectWholeIn(tab, label);
    saveWindow(view, QStringLiteral("settings-hotkeys-sway-held"));
}

// The keys sway binds in a file its configuration includes (a glob relative to the configuration,
// as the running sway itself takes it) and in a mode, read back from the running sway.
TEST(HotkeysSway, ReadsTheBindingsOfIncludedFilesAndModes)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("sway"))
        GTEST_SKIP() << "runs inside scripts/wayland-session sway";
    QFile config(qEnvironmentVariable("QUORVEL_WAYLAND_SWAY_CONFIG"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << config.fileName().toStdString();
    const QByteArray original = config.readAll();
    config.close();
    const QString folder = QFileInfo(config.fileName()).absolutePath() + QStringLiteral("/config.d");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto restore = qScopeGuard([&] {
        if (config.open(QIODevice::WriteOnly)) {
            config.write(original);
            config.close();
        }
        QDir(folder).removeRecursively();
        swayCommand(QStringLiteral("reload"));
    });
    // The user's own lines only (an earlier test may have added Quorvel's), and the include.
    QStringList own;
    for (const QString& line : QString::fromUtf8(original).split(QLatin1Char('\n')))
        if (!line.contains(QLatin1String(" --dictation-key-")) && !line.contains(QLatin1String(" --read-selection"))
            && !line.contains(QLatin1String(" --toggle-dictation")))
            own << line;
    own << QStringLiteral("include config.d/*.conf");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(own.join(QLatin1Char('\n')).toUtf8() + '\n');
    config.close();
    QFile part(folder + QStringLiteral("/quorvel.conf"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("bindsym --no-repeat F9 exec quorvel --dictation-key-down\nbindsym --release F9 exec quorvel --dictation-key-up\n"
               "mode \"quorvel\" {\n    bindsym Mod4+r exec quorvel --read-selection\n    bindsym Escape mode default\n}\n");
    part.close();
    const auto [reloaded, why] = swayCommand(QStringLiteral("reload"));
    ASSERT_TRUE(reloaded) << why.toStdString();
    SettingsWorld w;
    w.hotkeys.readCompositorBindings();
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.hotkeys.compositorBindings().has_value(); }, 30s));
    EXPECT_EQ(w.hotkeys.compositorBindings()->value(QStringLiteral("dictation")).toStdString(), "F9");
    EXPECT_EQ(w.hotkeys.compositorBindings()->value(QStringLiteral("readAloud")).toStdString(), "Super+R in the \"quorvel\" mode");
}

// What sway's configuration binds to Quorvel's commands, read from the configuration's text:
// its variables put in, flags before the keys skipped, a binding inside a mode (which acts only
// in that mode) and a command of another program left out; and sway's key names as the app's.
TEST(HotkeysSwayConfig, FindsTheKeysBoundToQuorvelsCommands)
{
    const QString config = QStringLiteral(
        "# the user's own\n"
        "set $mod Mod4\n"
        "set $modifier Ctrl\n"
        "bindsym $mod+Return exec foot\n"
        "bindsym --no-repeat --to-code $modifier+Mod1+d exec quorvel --dictation-key-down\n"
        "bindsym --release $modifier+Mod1+d exec quorvel --dictation-key-up\n"
        "mode \"resize\" {\n"
        "    bindsym r exec quorvel --read-selection\n"
        "}\n"
        "bindsym $mod+Shift+s exec '/opt/Quorvel/bin/quorvel' --read-selection\n"
        "bindsym F9 exec other --read-selection-later\n");
    const QHash<QString, QString> bound = DesktopSession::swayBoundKeys(config);
    EXPECT_EQ(bound.value(QStringLiteral("--dictation-key-down")).toStdString(), "Ctrl+Mod1+d");
    EXPECT_EQ(bound.value(QStringLiteral("--dictation-key-up")).toStdString(), "Ctrl+Mod1+d");
    EXPECT_EQ(bound.value(QStringLiteral("--read-selection")).toStdString(), "Mod4+Shift+s");
    EXPECT_FALSE(bound.contains(QStringLiteral("--toggle-dictation")));
    const std::pair<const char*, const char*> names[] = {{"Ctrl+Mod1+d", "Ctrl+Alt+D"}, {"Mod4+Shift+s", "Super+Shift+S"},
                                                         {"Control_R", "Right Ctrl"}, {"F5", "F5"}, {"Ctrl+Shift+space", "Ctrl+Shift+Space"}};
    for (const auto& [sway, ours] : names)
        EXPECT_EQ(DesktopSession::readableSwayKeys(QString::fromLatin1(sway)).toStdString(), ours);
}

// The bindings sway reads from files its configuration includes, as sway finds them: a glob
// under ~ (in name order), a path relative to the including file, an environment variable and a
// variable of the configuration's own in the path; a file included twice, or including its
// includer, read once. A binding inside a mode (a block, or one line) is kept with its mode, and
// a binding of the default mode wins over it wherever it stands.
TEST(HotkeysSwayConfig, FollowsIncludesAndKnowsTheModes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString& name, const QString& text) {
        QDir().mkpath(QFileInfo(root.filePath(name)).absolutePath());
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    const QString mainPath = root.filePath(QStringLiteral("home/.config/sway/config"));
    struct Case {
        const char* what;
        QString main;
        QList<std::pair<QString, QString>> files; ///< relative to the root
        QHash<QString, SwayConfig::Binding> expected;
    };
    const QString down = QStringLiteral("--dictation-key-down");
    const QString read = QStringLiteral("--read-selection");
    const QString toggle = QStringLiteral("--toggle-dictation");
    const Case cases[] = {
        {"a glob under ~, in name order",
         QStringLiteral("set $mod Mod4\ninclude ~/.config/sway/config.d/*.conf\n"),
         {{QStringLiteral("home/.config/sway/config.d/20-late.conf"), QStringLiteral("bindsym F8 exec quorvel --read-selection\n")},
          {QStringLiteral("home/.config/sway/config.d/10-quorvel.conf"),
           QStringLiteral("bindsym --no-repeat $mod+d exec quorvel --dictation-key-down\nbindsym $mod+r exec quorvel --read-selection\n")},
          {QStringLiteral("home/.config/sway/config.d/notes.txt"), QStringLiteral("bindsym F1 exec quorvel --toggle-dictation\n")}},
         {{down, {QStringLiteral("Mod4+d"), {}}}, {read, {QStringLiteral("Mod4+r"), {}}}}},
        {"a relative path, an environment variable and a variable of the configuration",
         QStringLiteral("set $parts keys\ninclude $parts/dictation\ninclude $XDG_CONFIG_HOME/extra\n"),
         {{QStringLiteral("home/.config/sway/keys/dictation"), QStringLiteral("include ../more\n")},
          {QStringLiteral("home/.config/sway/more"), QStringLiteral("bindsym Control_R exec quorvel --toggle-dictation\n")},
          {QStringLiteral("home/.config/extra"), QStringLiteral("bindsym Ctrl+F9 exec '/opt/Quorvel/bin/quorvel' --read-selection\n")}},
         {{toggle, {QStringLiteral("Control_R"), {}}}, {read, {QStringLiteral("Ctrl+F9"), {}}}}},
        {"a loop of includes",
         QStringLiteral("include a\nbindsym F2 exec quorvel --toggle-dictation\n"),
         {{QStringLiteral("home/.config/sway/a"), QStringLiteral("include config\ninclude a\ninclude b\n")},
          {QStringLiteral("home/.config/sway/b"), QStringLiteral("include a\nbindsym F3 exec quorvel --read-selection\n")}},
         {{toggle, {QStringLiteral("F2"), {}}}, {read, {QStringLiteral("F3"), {}}}}},
        {"modes",
         QStringLiteral("include modes\nmode --pango_markup \"dictate\" bindsym d exec quorvel --toggle-dictation\n"
                        "bindsym { \n  Mod4+s exec quorvel --read-selection\n}\n"),
         {{QStringLiteral("home/.config/sway/modes"),
           QStringLiteral("mode \"quorvel\" {\n    bindsym --no-repeat space exec quorvel --dictation-key-down\n"
                          "    bindsym r exec quorvel --read-selection\n}\n")}},
         {{down, {QStringLiteral("space"), QStringLiteral("quorvel")}}, {toggle, {QStringLiteral("d"), QStringLiteral("dictate")}},
          {read, {QStringLiteral("Mod4+s"), {}}}}},
        {"a missing file and a path with nothing to follow",
         QStringLiteral("include /nonexistent/sway/*\ninclude nothing-here\nbindsym F4 exec quorvel --dictation-key-down\n"),
         {},
         {{down, {QStringLiteral("F4"), {}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(root.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root.path()));
        write(QStringLiteral("home/.config/sway/config"), c.main);
        for (const auto& [name, text] : c.files)
            write(name, text);
        const QHash<QString, SwayConfig::Binding> bound = SwayConfig::boundCommands(c.main, mainPath, env);
        EXPECT_EQ(QStringList(bound.keys()).size(), c.expected.size()) << QStringList(bound.keys()).join(' ').toStdString();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(bound.value(it.key()).keys.toStdString(), it->keys.toStdString());
            EXPECT_EQ(bound.value(it.key()).mode.toStdString(), it->mode.toStdString());
        }
    }
    // How a mode's binding is shown.
    EXPECT_EQ(HotkeyManager::swayKeysShown({QStringLiteral("Mod4+space"), QStringLiteral("quorvel")}).toStdString(),
              "Super+Space in the \"quorvel\" mode");
    EXPECT_EQ(HotkeyManager::swayKeysShown({QStringLiteral("Control_R"), {}}).toStdString(), "Right Ctrl");
    EXPECT_EQ(HotkeyManager::swayKeysShown({}).toStdString(), "");
}

// Every binding the lines can name, as sway's bindsym takes it (the running sway answers), and
// none named where bindsym can't take it as it is: the line then says KEYS for the user to fill.
TEST(HotkeysSway, SwayTakesTheKeysTheLinesName)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("sway"))
        GTEST_SKIP() << "runs inside scripts/wayland-session sway";
    const struct {
        quint16 keyCode;
        quint64 modifiers;
        const char* keys;
    } cases[] = {
        {globeKey, globeFlag, "Control_R"},
        {2, controlFlag | optionFlag, "Ctrl+Mod1+d"},
        {1, commandFlag | shiftFlag, "Mod4+Shift+s"},
        {96, 0, "F5"},
        {49, controlFlag | shiftFlag, "Ctrl+Shift+space"},
        {2, commandFlag | controlFlag | optionFlag | shiftFlag, "Mod4+Ctrl+Mod1+Shift+d"},
        {capsLockKey, 0, "Caps_Lock"},
        {noKey, commandFlag, "Super_L"},
        {noKey, optionFlag, "Alt_L"},
        {noKey, controlFlag, "Control_L"},
        {noKey, controlFlag | optionFlag, ""},
        {noKey, optionFlag | shiftFlag, ""},
    };
    for (const auto& c : cases) {
        const QString keys = DesktopSession::swayKeys(c.keyCode, c.modifiers);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(keys.toStdString(), c.keys);
        if (keys.isEmpty())
            continue;
        const auto [taken, error] = swayCommand(QStringLiteral("bindsym --no-repeat %1 exec true").arg(keys));
        EXPECT_TRUE(taken) << error.toStdString();
    }
    const auto [taken, error] = swayCommand(QStringLiteral("bindsym --no-repeat KEYS exec true"));
    EXPECT_FALSE(taken) << "sway took a line with no keys";
}
