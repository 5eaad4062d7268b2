#pragma once
// The Wayland rows' session: the real app a Wayland client of the headless compositor that
// scripts/wayland-session started, dictating by the commands each desktop's own shortcuts run,
// and the user's hand on the desktop's keys. Shared by the Wayland rows and their rhythm rows.

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "KWinFakeInputEntry.h"
#include "Platform/DesktopSession.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "Speech.h"
#include "Watchers.h"

// A namespace of its own: the matrix's files are built as one.
namespace WaylandDictation {

enum class WaylandPath {
    toggle,        ///< `quorvel --toggle-dictation` once to start and once to stop
    heldToggle,    ///< a press-only shortcut held: the command runs again and again while held
    keyDownUp,     ///< `--dictation-key-down` at the press, `--dictation-key-up` at the release
    portalShortcut,///< the GlobalShortcuts portal's shortcut held through the speech (KDE Plasma)
};

inline QString pathName(WaylandPath path)
{
    switch (path) {
    case WaylandPath::toggle: return QStringLiteral("toggle command");
    case WaylandPath::heldToggle: return QStringLiteral("press-only shortcut held (repeats)");
    case WaylandPath::keyDownUp: return QStringLiteral("key-down / key-up commands");
    case WaylandPath::portalShortcut: return QStringLiteral("the portal's shortcut held");
    }
    return {};
}

inline QString compositor() { return qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR"); }

/// The clipboard as another app reads it (wl-paste: data-control where the compositor has it).
inline QString waylandClipboard()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    return paste.waitForFinished(10000) ? QString::fromUtf8(paste.readAllStandardOutput()) : QStringLiteral("(wl-paste hung)");
}

/// The primary selection as another app reads it (data-control), read only.
inline QString waylandPrimary()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--primary"), QStringLiteral("--no-newline")});
    return paste.waitForFinished(10000) ? QString::fromUtf8(paste.readAllStandardOutput()) : QStringLiteral("(wl-paste hung)");
}

inline bool usesShortcutsPortal() { return DesktopSession::current().hotkeyRoute() == DesktopSession::HotkeyRoute::shortcutsPortal; }

/// The user's hand on the keyboard, for the desktop's own shortcuts: keys through the desktop's
/// input route, pressed and held (one portal session for the run).
inline RemoteDesktopKeyboard* hand()
{
    static std::unique_ptr<RemoteDesktopKeyboard> kept = [] {
        auto opened = RemoteDesktopKeyboard::open();
        return opened ? std::move(*opened) : nullptr;
    }();
    return kept.get();
}
constexpr unsigned long ctrlKey = 0xffe3, shiftKey = 0xffe1, dKey = 0x64;

/// The real app on a fresh profile, on the session's compositor, and the commands its desktop's
/// shortcuts run.
class WaylandDictatingApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (compositor().isEmpty())
            GTEST_SKIP() << "runs inside scripts/wayland-session";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        // A dictation key the desktop's shortcuts can bind (modifiers alone can't be).
        ASSERT_TRUE(prepareFreshProfile(usesShortcutsPortal()));
        if (usesShortcutsPortal()) {
            // A read-selection shortcut the desktop binds for the app: Ctrl+Alt+R.
            SettingsStore::shared().setInt("readAloudKeyCode", 15);
            SettingsStore::shared().setInt("readAloudModifiers", qint64(KeyCodes::controlFlag | KeyCodes::optionFlag));
            ASSERT_TRUE(SettingsStore::shared().save());
        }
    }

    /// On KDE the app runs as installed, its desktop entry giving it KWin's fake input for its
    /// keys. KWin reads the whole program file of each new client such an entry names before it
    /// answers it: the commands the rows run (`quorvel --toggle-dictation`) must not connect to
    /// the display, or each held the desktop, and the app's main thread painting its pill with
    /// it, about a second.
    bool startApp(bool installed = true, const QStringList& unset = {})
    {
        if (installed && compositor() == QLatin1String("kwin") && !KWinFakeInputEntry::allow({TestSupport::binary(QStringLiteral("quorvel"))}))
            return false;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quorvel-delivery-matrix-no-speakers"));
        app = std::make_unique<RunningApp>(QStringLiteral("wayland"), QStringList{QStringLiteral("--background")}, env, unset);
        if (!app->waitForOutput("starting", 60s))
            return false;
        return answersOnBus();
    }

    /// The app started with its keys' session open. GNOME asks the user, at launch, whether the
    /// app may send keys: the approver plays the user.
    void launchApproved()
    {
        QProcess approver;
        if (compositor() == QLatin1String("mutter"))
            approver.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/approve_remote_interaction.py")});
        ASSERT_TRUE(startApp()) << app->output.toStdString();
        if (approver.state() != QProcess::NotRunning || approver.exitCode() != 0) {
            ASSERT_TRUE(approver.waitForFinished(150000));
            ASSERT_EQ(approver.exitCode(), 0) << approver.readAll().toStdString();
            ASSERT_TRUE(app->waitForOutput("[RemoteDesktop] Keyboard input session started", 60s)) << app->output.right(3000).toStdString();
        }
        if (usesShortcutsPortal())
            ASSERT_TRUE(app->waitForOutput("[GlobalShortcuts] Shortcuts session started", 60s)) << app->output.right(3000).toStdString();
    }

    /// The app launched and approved, with its keys' and its clipboard's connections open. The
    /// app opens them at launch, and KWin, before it answers a connection of a program its
    /// desktop entry gives fake input, reads the program's whole file: the desktop stands still
    /// meanwhile (about a second for this build), and a pill shown then waits with it. Rows start
    /// once the launch is done, as a user's first dictation comes.
    void launchWithRoutesOpen()
    {
        launchApproved();
        if (::testing::Test::HasFatalFailure())
            return;
        if (compositor() == QLatin1String("kwin"))
            ASSERT_TRUE(app->waitForOutput("[FakeInput] Fake input open", 60s)) << app->output.right(3000).toStdString();
        if (compositor() == QLatin1String("sway"))
            ASSERT_TRUE(app->waitForOutput("[VirtualKeyboard] Virtual keyboard open", 60s)) << app->output.right(3000).toStdString();
        if (compositor() != QLatin1String("mutter")) // mutter has no data-control
            ASSERT_TRUE(app->waitForOutput("[DataControl] Clipboard through data-control", 60s)) << app->output.right(3000).toStdString();
    }

    /// What the desktop's shortcut runs: the app's own command line. Returns what it wrote to
    /// its error output.
    QString command(const QString& flag, bool succeeds = true)
    {
        QProcess forward;
        forward.setProcessEnvironment(appEnvironment(QStringLiteral("wayland")));
        forward.start(TestSupport::binary(QStringLiteral("quorvel")), {flag});
        EXPECT_TRUE(forward.waitForFinished(30000));
        const QString error = QString::fromUtf8(forward.readAllStandardError());
        EXPECT_EQ(forward.exitCode() == 0, succeeds) << flag.toStdString() << ": " << error.toStdString();
        return error;
    }

    /// A press-only shortcut held for a while: its command runs at the press, then again and
    /// again (GNOME: 11 runs in 0.8 s, the first repeat after its half-second repeat delay), each
    /// run started without waiting for the one before. The runs keep the desktop's timetable,
    /// counted from the press as its repeat timer counts: a start that a loaded machine makes
    /// slow does not push the later runs back (a first repeat more than 200 ms late falls past
    /// the window the app takes a held key's first repeat within, and is a new press).
    void heldPressOnly()
    {
        std::vector<std::unique_ptr<QProcess>> runs;
        // GNOME repeats after a half-second delay, the others at once at their rate.
        const auto delay = std::chrono::milliseconds(compositor() == QLatin1String("mutter") ? 500 : 70);
        const auto rate = std::chrono::milliseconds(70); // the desktop's repeat rate
        const auto pressed = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i) {
            if (i > 0)
                std::this_thread::sleep_until(pressed + delay + (i - 1) * rate);
            auto& run = runs.emplace_back(std::make_unique<QProcess>());
            run->setProcessEnvironment(appEnvironment(QStringLiteral("wayland")));
            run->start(TestSupport::binary(QStringLiteral("quorvel")), {QStringLiteral("--toggle-dictation")});
        }
        for (auto& run : runs) {
            EXPECT_TRUE(run->waitForFinished(30000));
            EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        }
    }

    /// One dictation of `speech` over `path`: the speech starts once the app says it listens, as a
    /// user starts talking on that cue (the X11 rows do the same). Played as soon as the press
    /// had gone, it lost its first word on a busy machine whenever the microphone opened later:
    /// "we need more coffee" was heard as "you need more coffee", and the snippet never came.
    /// `whileHeld`: runs once the speech has played, before the key goes up.
    /// `said`: the sentences of one dictation, one after the other.
    void dictate(WaylandPath path, const QList<Speech>& said, const std::function<void()>& whileHeld = {})
    {
        startAndSpeak(path, said);
        if (whileHeld)
            whileHeld();
        letGo(path);
    }
    void dictate(WaylandPath path, const Speech& speech, const std::function<void()>& whileHeld = {}) { dictate(path, QList<Speech>{speech}, whileHeld); }

    /// The press along `path` that starts a dictation, then `said` once the app says it listens.
    void startAndSpeak(WaylandPath path, const QList<Speech>& said)
    {
        QStringList wavs;
        for (const Speech& speech : said)
            wavs << recording(QString::fromUtf8(speech.spoken));
        const int listening = listeningReports();
        press(path);
        EXPECT_TRUE(TestSupport::waitFor([&] { return listeningReports() > listening || app->process.state() != QProcess::Running; }, 60s))
            << "the app did not say it listens";
        speak(wavs);
    }
    /// Plays the recordings one after the other (each ends in half a second of silence).
    static void speak(const QStringList& wavs)
    {
        for (const QString& wav : wavs) {
            Playback playback(wav);
            EXPECT_TRUE(playback.waitForEnd()) << "paplay failed";
        }
    }

    /// The dictation key's press along `path` (a toggle's: the one that starts).
    void press(WaylandPath path)
    {
        switch (path) {
        case WaylandPath::toggle: command(QStringLiteral("--toggle-dictation")); break;
        case WaylandPath::heldToggle: heldPressOnly(); break;
        case WaylandPath::keyDownUp: command(QStringLiteral("--dictation-key-down")); break;
        case WaylandPath::portalShortcut:
            ASSERT_NE(hand(), nullptr);
            for (unsigned long key : {ctrlKey, shiftKey, dKey})
                ASSERT_TRUE(hand()->sendKey(key, true).has_value());
            break;
        }
    }

    /// Its release (a toggle's: the press that stops).
    void letGo(WaylandPath path)
    {
        switch (path) {
        case WaylandPath::toggle: command(QStringLiteral("--toggle-dictation")); break;
        case WaylandPath::heldToggle: heldPressOnly(); break;
        case WaylandPath::keyDownUp: command(QStringLiteral("--dictation-key-up")); break;
        case WaylandPath::portalShortcut:
            ASSERT_NE(hand(), nullptr);
            for (unsigned long key : {dKey, shiftKey, ctrlKey})
                EXPECT_TRUE(hand()->sendKey(key, false).has_value());
            break;
        }
    }

    /// Dictates `speech` by `path` and waits until the dictation ends (delivered or not), the app's
    /// main thread stops answering or the app ends; false, with a failure, when none of them came.
    bool dictateToTheEnd(WaylandPath path, const Speech& speech, const MainThreadWatch& mainThread)
    {
        const int done = ended();
        dictate(path, speech);
        if (TestSupport::waitFor([&] { return mainThread.stuck() || ended() > done || app->process.state() != QProcess::Running; }, 90s))
            return true;
        ADD_FAILURE() << "the dictation did not end; the app's main thread:\n" << app->mainThreadStack().toStdString();
        return false;
    }

    /// What `read` gives once the field holds `expected`, the app's main thread stops answering or
    /// the app ends (20 s at most); `mainThread` is stopped then and held to its limit.
    QString fieldOnceSettled(const std::function<QString()>& read, const QString& expected, MainThreadWatch& mainThread)
    {
        QString text;
        TestSupport::waitFor([&] {
            text = read();
            return mainThread.stuck() || app->process.state() != QProcess::Running || text == expected;
        }, 20s);
        mainThread.stop();
        EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
        expectMainThreadWithinLimit(mainThread);
        return text;
    }

    /// How often the app has said it listens (the start of each dictation's recording).
    int listeningReports()
    {
        app->output += app->process.readAll();
        return int(app->output.count("[Dictation] Listening\n"));
    }

    /// Dictations that ended, delivered or not.
    int ended()
    {
        app->output += app->process.readAll();
        return int(app->output.count("[Dictation] Delivered ") + app->output.count("[Dictation] Delivery of "));
    }

    /// What the app writes from now on: the output read so far is the mark.
    std::function<QByteArray()> outputFromNow()
    {
        app->output += app->process.readAll();
        const qsizetype before = app->output.size();
        return [this, before] {
            app->output += app->process.readAll();
            return app->output.mid(before);
        };
    }

    /// The main thread answers within its goal of what the bus itself took, all through a row;
    /// the row fails at the limit.
    static void expectMainThreadWithinLimit(const MainThreadWatch& mainThread)
    {
        EXPECT_LT(mainThread.slowestMs(), MainThreadWatch::limitMs)
            << "the app's main thread was busy for that long (" << mainThread.slowestDetail().toStdString() << ")"
            << (mainThread.statesPastLimit().isEmpty() ? QString() : QStringLiteral("; past the limit it was seen ") + mainThread.statesPastLimit()).toStdString();
    }

    /// `swaymsg reload`, as the user runs it; the app hears of it over sway's IPC and says when
    /// its panel rules are back in place.
    void reloadSway()
    {
        const auto told = outputFromNow();
        QProcess reload;
        reload.start(QStringLiteral("swaymsg"), {QStringLiteral("reload")});
        ASSERT_TRUE(reload.waitForFinished(30000));
        ASSERT_EQ(reload.exitCode(), 0) << reload.readAll().toStdString();
        EXPECT_TRUE(TestSupport::waitFor([&] { return told().contains("[PanelRules] Panel rules sent again"); }, 30s))
            << "the app did not send its panel rules again: " << told().right(3000).toStdString();
    }
    std::unique_ptr<RunningApp> app;
};

} // namespace WaylandDictation
