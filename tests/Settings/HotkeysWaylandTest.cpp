// The Hotkeys and Permissions tabs on Wayland desktops. The Hotkeys tab on KDE Plasma (a headless KWin; the SettingsHotkeysWaylandKWin entry runs this
// inside scripts/wayland-session kwin, as a Wayland client): the line that says which keys the
// desktop holds for Quorvel's shortcuts, as its GlobalShortcuts portal bound them, shown whole in
// the Settings window at its default size and filling a 1280x800 screen.

#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "Platform/KeyCodes.h"
#include "UI/Kit/DesktopShortcutOffer.h"
#include "System/PermissionInfo.h"
#include "Platform/PermissionProbes.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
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
        ASSERT_TRUE(TestSupport::waitFor([&] { return view.size() == s.size; }, 30s))
            << "the window is " << view.width() << "x" << view.height();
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

}

TEST(HotkeysKWin, TheDesktopsKeysShowWhole)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_WAYLAND_COMPOSITOR"))
        GTEST_SKIP() << "runs inside scripts/wayland-session kwin";
    ASSERT_EQ(DesktopSession::current().hotkeyRoute(), DesktopSession::HotkeyRoute::shortcutsPortal);
    ASSERT_EQ(QGuiApplication::platformName(), QString("wayland"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    // Keys the desktop can bind (a key with modifiers), so that the line names all three.
    w.world.store().setInt("dictationKeyCode", 2); // D
    w.world.store().setInt("dictationModifiers", qint64(controlFlag | shiftFlag));
    w.world.store().setInt("agentKeyCode", 5); // G
    w.world.store().setInt("agentModifiers", qint64(controlFlag | optionFlag));
    w.world.store().setInt("chatKeyCode", 4); // H
    w.world.store().setInt("chatModifiers", qint64(controlFlag | optionFlag));
    w.hotkeys.loadHotkeys();
    w.hotkeys.setupHotkeys();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.hotkeys.desktopChatTrigger().isEmpty(); }, 30s)) << w.hotkeys.unavailableReason().toStdString();

    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_NE(tab, nullptr);
    auto* held = tab->findChild<QLabel*>(QStringLiteral("desktopDictationTrigger"));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->text().contains(w.hotkeys.desktopDictationTrigger())) << held->text().toStdString();
    EXPECT_TRUE(held->text().contains(QLatin1String("agent dictation"))) << held->text().toStdString();
    EXPECT_TRUE(held->text().contains(QLatin1String("AI chat"))) << held->text().toStdString();

    atEachSize(view, [&](const char* size) {
        tab->verticalScrollBar()->setValue(0);
        SettingsWorld::settleEvents();
        expectWholeIn(tab, held);
        const QImage image = saveWindow(view, QStringLiteral("settings-hotkeys-kde-%1").arg(QString::fromLatin1(size)));
        Screenshots::expectLooksRight(image, Color::accent(), size);
    });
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
        tab->verticalScrollBar()->setValue(0);
        SettingsWorld::settleEvents();
        auto* status = offer->findChild<QLabel*>(QStringLiteral("desktopShortcutStatus"));
        ASSERT_NE(status, nullptr);
        for (QLabel* label : {status, note})
            expectWholeIn(tab, label);
        const QImage image = saveWindow(view, QStringLiteral("settings-hotkeys-gnome-%1").arg(QString::fromLatin1(size)));
        Screenshots::expectLooksRight(image, Color::accent(), size);
    });

    // Opened again, the tab finds GNOME's entry.
    DesktopShortcutOffer again(DesktopShortcutCalls::system());
    ASSERT_TRUE(TestSupport::waitFor([&] { return again.state() != DesktopShortcutOffer::State::checking; }, 30s));
    EXPECT_EQ(again.state(), DesktopShortcutOffer::State::held) << again.statusText().toStdString();
    EXPECT_FALSE(again.addButton()->isVisibleTo(&again));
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
