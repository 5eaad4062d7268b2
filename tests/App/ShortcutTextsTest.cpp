// Every screen that names the read-aloud shortcut names the binding in force, in the key names
// of a Linux keyboard: the setup's shortcut and last steps, the Settings window's Hotkeys tab,
// the Keyboard Shortcuts sheet, the tray panel and the menus. Rebinding it changes them all.

#include "App/AppMenuCommands.h"
#include "App/MenuBarExtra.h"
#include "Base/WindowRegistry.h"
#include "State/AppWiring.h"
#include "System/HotkeyManager.h"
#include "UI/Help/KeyboardShortcutsView.h"
#include "UI/Kit/ScreenServices.h"
#include "App/ScreenDependencies.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Settings/SettingsView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

namespace {
QStringList textsOf(const QWidget* root)
{
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            out << b->text();
    return out;
}

/// What each screen that shows shortcuts reads now, by screen.
QMap<QString, QString> screens(AppState& state, HotkeyManager& hotkeys)
{
    QMap<QString, QString> out;
    {
        OnboardingView setup(ScreenDependencies::setup(state), ScreenServices::system());
        setup.advance(Onboarding::Step::hotkey);
        // (Its keycaps are labels of their own, with a "+" between them.)
        out["setup: shortcut step"] = textsOf(setup.page()).join('\n').replace("\n+\n", "+");
        setup.advance(Onboarding::Step::complete);
        out["setup: last step"] = textsOf(setup.page()).join('\n');
    }
    {
        KeyboardShortcutsView sheet(hotkeys);
        out["keyboard shortcuts sheet"] = textsOf(&sheet).join('\n');
    }
    {
        auto* settings = qobject_cast<SettingsView*>(WindowRegistry::shared().open(QStringLiteral("settings")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            settings->setSelectedTab(SettingsTab::hotkeys);
            QCoreApplication::processEvents();
            out["settings: hotkeys"] = textsOf(settings).join('\n');
            settings->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the next look opens a new one
        }
    }
    {
        MenuBarExtra::Dependencies sources;
        sources.state = &state;
        sources.hotkeys = &hotkeys;
        QStringList shortcuts;
        for (const auto& row : MenuBarView::rows(MenuBarExtra::inputs(sources)))
            shortcuts << row.title + ": " + row.shortcut.value_or(QString());
        out["tray panel"] = shortcuts.join('\n');
    }
    {
        AppMenuCommands::State s;
        s.dictationHotkey = hotkeys.dictationHotkeyDescription();
        s.readAloudHotkey = hotkeys.readAloudHotkeyDescription();
        QStringList items;
        for (const auto& c : AppMenuCommands::commands(s))
            if (c.id == "readSelection" || c.id == "reading")
                items << AppMenuCommands::menuText(c);
        out["menus"] = items.join('\n');
    }
    return out;
}
}

TEST(ShortcutTexts, EveryScreenShowsTheLiveReadAloudBindingInLinuxKeyNames)
{
    AppStateWorld world;
    AppState& state = world.make();
    installSettingsWindow(state);
    HotkeyManager& hotkeys = HotkeyManager::shared();
    hotkeys.loadHotkeys();

    const auto check = [&](const QString& shown, const QString& notShown) {
        const QMap<QString, QString> all = screens(state, hotkeys);
        for (auto it = all.begin(); it != all.end(); ++it) {
            EXPECT_TRUE(it.value().contains(shown)) << it.key().toStdString() << " lacks " << shown.toStdString() << ":\n"
                                                    << it.value().toStdString();
            // (The Hotkeys tab's reset button names the defaults.)
            if (it.key() != "settings: hotkeys")
                EXPECT_FALSE(it.value().contains(notShown)) << it.key().toStdString() << " still shows " << notShown.toStdString();
            // Mac key glyphs and key names ("Shell Commands" is no key).
            static const QRegularExpression mac(QStringLiteral("[⌘⌃⌥⇧]|🌐|\\b(Globe|Command|Option|Cmd|Opt)\\b"));
            const auto found = mac.match(it.value());
            EXPECT_FALSE(found.hasMatch()) << it.key().toStdString() << " shows " << found.captured().toStdString() << ":\n"
                                           << it.value().toStdString();
        }
    };
    check("Super+Shift+S", "Ctrl+Shift+R");
    hotkeys.updateReadAloudHotkey(15, KeyCodes::controlFlag | KeyCodes::optionFlag);
    check("Ctrl+Alt+R", "Super+Shift+S");
}

TEST(ShortcutTexts, StopAllAndReadSelectionHaveOneNameAndOneKeyOnEveryScreen)
{
    AppStateWorld world;
    AppState& state = world.make();
    HotkeyManager& hotkeys = HotkeyManager::shared();
    hotkeys.loadHotkeys();
    const QString stop = HotkeyManager::hotkeyDisplayString(hotkeys.stopKeyCode(), hotkeys.stopModifiers());
    const QString read = hotkeys.readAloudHotkeyDescription();
    ASSERT_EQ(stop, "Esc");
    ASSERT_EQ(read, "Super+Shift+S");

    // name -> key, as each place pairs them, for every entry that stops or reads the selection.
    QMap<QString, QList<std::pair<QString, QString>>> places;
    auto add = [&](const QString& place, const QString& name, const QString& key) {
        if (name.startsWith("Stop") || name.contains("Read"))
            places[place] << std::pair{name, key};
    };
    for (const KeyboardShortcutsView::Item& item : KeyboardShortcutsView::items(hotkeys, {}))
        add("keyboard shortcuts sheet", item.action, item.shortcut);
    MenuBarExtra::Dependencies sources;
    sources.state = &state;
    sources.hotkeys = &hotkeys;
    for (const auto& row : MenuBarView::rows(MenuBarExtra::inputs(sources)))
        add("tray panel", row.title, row.shortcut.value_or(QString()));
    AppMenuCommands::State s;
    s.dictationHotkey = hotkeys.dictationHotkeyDescription();
    s.readAloudHotkey = read;
    s.stopHotkey = stop;
    for (const auto& c : AppMenuCommands::commands(s))
        if (c.id == "readSelection" || c.id == "reading" || c.id == "stopAll")
            add("menus", c.title, c.hotkey.isEmpty() ? c.shortcut : c.hotkey);
    for (const auto& row : Onboarding::quickReference(hotkeys.dictationHotkeyDescription(), hotkeys.agentHotkeyDescription(), read, stop))
        add("setup: last step", row.second, row.first);
    {
        // The shortcut step's "Also ready to go" card: its key caps are labels of their own.
        OnboardingView setup(ScreenDependencies::setup(state), ScreenServices::system());
        setup.advance(Onboarding::Step::hotkey);
        const QStringList texts = textsOf(setup.page());
        EXPECT_TRUE(texts.contains("Stop All") && texts.contains("Read Selection")) << texts.join(" | ").toStdString();
        EXPECT_FALSE(texts.contains("Stop")) << "another name for Stop All";
    }

    for (auto it = places.begin(); it != places.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QStringList stops, reads;
        for (const auto& [name, key] : it.value())
            (name.startsWith("Stop") ? stops : reads) << name + " = " + key;
        EXPECT_EQ(stops, QStringList{"Stop All = " + stop});
        EXPECT_FALSE(reads.isEmpty());
        EXPECT_EQ(QSet<QString>(reads.begin(), reads.end()), QSet<QString>{"Read Selection = " + read});
    }
    EXPECT_EQ(places.size(), 4);
}
