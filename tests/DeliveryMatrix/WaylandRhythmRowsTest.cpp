// The delivery matrix's rhythm rows on each Wayland desktop: dictations in quick succession, at a
// person's pace, with the dictation key as each desktop's own shortcut takes it (sway binds the
// press and the release of Right Ctrl, KDE Plasma's portal shortcut Ctrl+Shift+D reports both,
// GNOME's custom shortcut runs at the press only: a toggle, tapped again at once). The next
// dictation's press comes while the last one is still being recognised, and while its text goes
// in (or, where the desktop's keys type it, once they have started to) with the user's hand still
// on the key; the window a dictation was for closes before its text goes in. Into a Qt
// field (its caret takes the text over accessibility) and a GTK window off the accessibility bus
// (the desktop's keys type it).

#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "MutterKeyboard.h"
#include "Rhythm.h"
#include "Targets.h"
#include "TestNotificationServer.h"
#include "WaylandDictation.h"

// A namespace of its own: the matrix's files are built as one.
namespace WaylandRhythm {

using namespace WaylandDictation;
using namespace RhythmRows;

/// How the user starts and stops a dictation on this desktop.
WaylandPath desktopPath()
{
    if (compositor() == QLatin1String("mutter"))
        return WaylandPath::toggle;
    return usesShortcutsPortal() ? WaylandPath::portalShortcut : WaylandPath::keyDownUp;
}

/// GNOME's custom shortcut repeats while held, and the app takes a run within this long of the
/// last for a repeat, unless it comes sooner than the desktop's repeat delay would let one.
constexpr auto gnomeRepeatWindow = 700ms;
/// A person's next tap at once: a quarter of a second after the last went out.
constexpr auto quickTap = 250ms;

/// A dictation of three sentences, some seconds long (the push-to-talk key held all through it).
const QList<Speech> longDictation{report, milk, nextWeek};
/// What it writes, word for word (its punctuation is the app's: the rows compare words).
const QString longWritten = QStringLiteral("Thank you for your help buy milk and bread see you next week");

/// The words of `text`, lower case, one space apart; with `spaced` false, the letters alone (where
/// nothing tells the app what the field holds, so two texts may join without a space).
QString words(const QString& text, bool spaced = true)
{
    QString out;
    for (QChar c : text)
        out += c.isLetterOrNumber() ? c.toLower() : QChar(u' ');
    out = out.simplified();
    return spaced ? out : out.remove(QLatin1Char(' '));
}

/// The key the hand taps to show its modifiers are down.
bool isMarker(const QString& key) { return key.endsWith(QLatin1String("F13")) || key.endsWith(QLatin1String("F12")); }

/// The window a row dictates into: the Qt field (the test helper app), the GTK window off the
/// accessibility bus, or the GTK window on it with its field's text selected (the desktop's keys
/// type over a selection), each reporting the keys it got.
struct Window {
    enum class Kind { qt, gtkOffTheBus, gtkSelected };
    Kind kind = Kind::qt;
    std::unique_ptr<AnotherAppProcess> qt;
    std::unique_ptr<GtkFieldTarget> gtk;

    QString start(Kind k)
    {
        kind = k;
        if (kind != Kind::qt) {
            gtk = std::make_unique<GtkFieldTarget>(3, kind == Kind::gtkOffTheBus ? GtkFieldTarget::Session::waylandWithoutAccessibility
                                                                                 : GtkFieldTarget::Session::wayland);
            return gtk->start();
        }
        qt = std::make_unique<AnotherAppProcess>();
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        if (!qt->start(extra))
            return qt->error();
        return focus() ? QString() : QStringLiteral("the Qt window did not get the focus");
    }
    /// What the row's traces call it.
    const char* name() const
    {
        switch (kind) {
        case Kind::qt: return "Qt field, at the caret";
        case Kind::gtkOffTheBus: return "GTK off the accessibility bus, typed";
        case Kind::gtkSelected: return "GTK, typed over a selection";
        }
        return "";
    }
    qint64 pid() const { return qt ? qt->pid() : gtk->pid(); }
    /// Empties the field (or, for `gtkSelected`, gives it one selected letter) and gives it the focus.
    bool focus()
    {
        if (kind == Kind::gtkSelected)
            return gtk->prepare(QStringLiteral("line"), QStringLiteral("x")) && gtk->select(0, 1);
        if (gtk)
            return gtk->prepare(QStringLiteral("line"), QString());
        qt->command(QStringLiteral("set line \"\""));
        qt->command(QStringLiteral("focus line"));
        qt->command(QStringLiteral("keys-clear"));
        return TestSupport::waitFor([&] { return qt->command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); }, 30s);
    }
    QString text() { return gtk ? gtk->text().value_or(QStringLiteral("<unreadable>")) : qt->fieldText(QStringLiteral("line")); }
    QStringList keys() { return gtk ? gtk->keys() : qt->keys(); }
    /// The keys that came with Ctrl or Alt held: shortcuts, where text was meant (the app's own
    /// paste, Ctrl+V alone, aside).
    QStringList shortcuts(qsizetype from)
    {
        QStringList found;
        for (const QString& key : keys().mid(from))
            if ((key.contains(QLatin1String("ctrl"), Qt::CaseInsensitive) || key.contains(QLatin1String("alt"), Qt::CaseInsensitive))
                && !isMarker(key) && key.compare(QLatin1String("ctrl+v"), Qt::CaseInsensitive) != 0)
                found << key;
        return found;
    }
};

class DeliveryMatrixWaylandRhythm : public WaylandDictatingApp {
protected:
    void TearDown() override
    {
        m_repeating = false;
        if (m_repeats.joinable())
            m_repeats.join();
    }

    /// The app launched with its keys' and its clipboard's connections open, and the user's
    /// hand on GNOME's keyboard.
    void launch()
    {
        launchWithRoutesOpen();
        if (::testing::Test::HasFatalFailure())
            return;
        if (compositor() == QLatin1String("mutter"))
            ASSERT_TRUE(m_gnomeHand.open()) << "no remote-desktop keyboard on GNOME";
    }

    /// The user's hand goes on the dictation key again and stays: the desktop reports the press
    /// (sway runs the press's command, KDE's portal its shortcut, GNOME its custom shortcut once)
    /// and the key's modifiers are down on the seat. `window` shows when they are.
    void handDown(Window& window)
    {
        const qsizetype keysBefore = window.keys().size();
        if (compositor() == QLatin1String("sway")) {
            // Right Ctrl held on another keyboard of the seat, and F13 to show it is.
            m_swayHand.start(QStringLiteral("wtype"), {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-k"), QStringLiteral("F13"),
                                                       QStringLiteral("-s"), QStringLiteral("600000")});
            ASSERT_TRUE(m_swayHand.waitForStarted(10000));
        } else if (compositor() == QLatin1String("mutter")) {
            for (unsigned long key : {ctrlKey, shiftKey})
                ASSERT_TRUE(m_gnomeHand.key(key, true));
            // F12 to show they are (GNOME's keymap has no F13).
            ASSERT_TRUE(m_gnomeHand.key(0xffc9, true) && m_gnomeHand.key(0xffc9, false));
        }
        if (compositor() != QLatin1String("kwin"))
            ASSERT_TRUE(TestSupport::waitFor([&] {
                const QStringList keys = window.keys().mid(keysBefore);
                return std::any_of(keys.cbegin(), keys.cend(), [](const QString& k) { return isMarker(k); });
            }, 30s)) << "the hand's keys did not reach the window: " << window.keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString();
        if (compositor() == QLatin1String("mutter")) {
            // GNOME runs the shortcut's command at the press, then again and again while its key
            // is held, from its repeat delay on; on a loaded machine the command reaches the app
            // `m_commandLag` after the press.
            std::this_thread::sleep_for(m_commandLag);
            const auto pressedAt = std::chrono::steady_clock::now();
            press(WaylandPath::toggle);
            m_repeating = true;
            // Each run is started at the repeat rate without waiting for the one before, as
            // GNOME spawns them: on a loaded machine runs overlap rather than come further apart.
            m_repeats = std::thread([this, pressedAt, env = appEnvironment(QStringLiteral("wayland"))] {
                std::vector<std::unique_ptr<QProcess>> runs;
                std::this_thread::sleep_until(pressedAt + 500ms); // the desktop's repeat delay, from the press
                while (m_repeating) {
                    auto run = std::make_unique<QProcess>();
                    run->setProcessEnvironment(env);
                    run->start(TestSupport::binary(QStringLiteral("quorvel")), {QStringLiteral("--toggle-dictation")});
                    runs.push_back(std::move(run));
                    std::erase_if(runs, [](const std::unique_ptr<QProcess>& r) { return r->waitForFinished(0) || r->state() == QProcess::NotRunning; });
                    std::this_thread::sleep_for(70ms); // the desktop's repeat rate
                }
                for (auto& r : runs)
                    r->waitForFinished(30000);
            });
        }
        // KDE's shortcut is the hand's own keys through the desktop's input.
        if (compositor() != QLatin1String("mutter"))
            press(desktopPath());
    }

    /// The hand comes off the key (on GNOME the dictation it started goes on until the next tap).
    void handUp()
    {
        if (compositor() == QLatin1String("sway")) {
            m_swayHand.kill();
            m_swayHand.waitForFinished(10000);
        } else if (compositor() == QLatin1String("mutter")) {
            m_repeating = false;
            if (m_repeats.joinable())
                m_repeats.join();
            for (unsigned long key : {shiftKey, ctrlKey})
                EXPECT_TRUE(m_gnomeHand.key(key, false));
        }
        if (compositor() != QLatin1String("mutter"))
            letGo(desktopPath());
    }

    /// A person's next press on GNOME comes after the held key's repeats would have: the user's
    /// pace there, not a wait for the app.
    void afterGnomeRepeats() { sleepOnGnomeUntil(m_sinceTap, gnomeRepeatWindow); }
    /// One dictation at a person's pace; with `quickly` its press comes on GNOME a quarter of a
    /// second after the last tap went out.
    void dictateAtPace(const QList<Speech>& said, const std::function<void()>& whileHeld = {}, bool quickly = false)
    {
        if (quickly)
            sleepOnGnomeUntil(m_sinceTapSent, quickTap);
        else
            afterGnomeRepeats();
        startAndSpeak(desktopPath(), said);
        if (whileHeld)
            whileHeld();
        m_sinceTapSent.start();
        letGo(desktopPath());
        m_sinceTap.start();
    }
    static void sleepOnGnomeUntil(const QElapsedTimer& since, std::chrono::milliseconds apart)
    {
        if (compositor() == QLatin1String("mutter") && since.isValid() && since.elapsed() < apart.count())
            std::this_thread::sleep_for(apart - std::chrono::milliseconds(since.elapsed()));
    }

    /// The row's end: both dictations delivered, the field holding `expected` word for word, the
    /// main thread within its limit.
    void expectBoth(Window& window, const Marks& marks, const QString& expected, MainThreadWatch& mainThread, qsizetype outputBefore)
    {
        const bool both = TestSupport::waitFor([&] { return deliveries(*app) >= marks.delivered + 2 || app->process.state() != QProcess::Running; }, 120s);
        // GNOME names no app in front that is off the accessibility bus, so the app has no last
        // dictation there to space the next one from: the texts are checked in order, each once.
        const bool spaced = !(window.kind == Window::Kind::gtkOffTheBus && compositor() == QLatin1String("mutter"));
        const QString text = words(fieldOnceSettled([&] { return words(window.text(), spaced); }, words(expected, spaced), mainThread));
        EXPECT_TRUE(both) << "not every dictation was delivered";
        EXPECT_EQ(text.toStdString(), words(expected, spaced).toStdString());
        EXPECT_EQ(deliveries(*app) - marks.delivered, 2) << "each dictation is delivered once";
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT") ? 1000000 : 8000).constData());
    }

    /// The next dictation pressed while the last one's speech is still being recognised.
    void secondPressDuringRecognition(Window& window)
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": a second press during recognition")).toStdString());
        ASSERT_TRUE(window.focus());
        app->output += app->process.readAll();
        const qsizetype outputBefore = app->output.size();
        const Marks marks = Marks::of(*app);
        MainThreadWatch mainThread(app->process.processId());
        dictateAtPace(longDictation);
        // On GNOME the tap that starts it comes right after the one that stopped the last.
        dictateAtPace({nextWeek}, {}, true);
        EXPECT_TRUE(marks.secondPressBeforeFirstIn(*app))
            << "the second press came only after the first dictation was in: the row did not test a press during it";
        expectBoth(window, marks, joined(longWritten, QString::fromUtf8(nextWeek.written)), mainThread, outputBefore);
    }

    /// The next dictation pressed at `moment` of the last one's way in (at once after its stop,
    /// or once its text has started to be typed), the hand staying on the key while the last
    /// one's text goes in and through the next one's speech: no key goes out with the hand's
    /// modifiers (where the desktop's keys join them, the text waits for the hand to come off),
    /// and both texts land in order.
    void keyHeldThroughDelivery(Window& window, const QList<Speech>& first, Moment moment = Moment::recognising)
    {
        const bool typing = moment == Moment::typing;
        SCOPED_TRACE((compositor() + (typing ? QStringLiteral(": the dictation key pressed and held while the last text is typed (")
                                             : QStringLiteral(": the dictation key held again through delivery ("))
                      + window.name() + QStringLiteral(")")).toStdString());
        ASSERT_TRUE(window.focus());
        app->output += app->process.readAll();
        const qsizetype outputBefore = app->output.size();
        const Marks marks = Marks::of(*app);
        const qsizetype keysBefore = window.keys().size();
        MainThreadWatch mainThread(app->process.processId());
        QString firstWritten;
        for (const Speech& speech : first)
            firstWritten += (firstWritten.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(speech.written);
        dictateAtPace(first);
        ASSERT_TRUE(reached(*app, moment, marks)) << "the first dictation never reached the row's moment";
        afterGnomeRepeats();
        QStringList wavs;
        for (const Speech& speech : longDictation)
            wavs << recording(QString::fromUtf8(speech.spoken));
        app->output += app->process.readAll();
        const qsizetype handDownAt = app->output.size();
        handDown(window);
        if (::testing::Test::HasFatalFailure()) {
            handUp();
            return;
        }
        EXPECT_TRUE(TestSupport::waitFor([&] { return listeningReports() > marks.listening + 1 || app->process.state() != QProcess::Running; }, 60s))
            << "the second press did not start a dictation";
        // The hand stays on the key until the first dictation is in, or the app says its keys wait.
        const auto waits = [&] {
            app->output += app->process.readAll();
            const QByteArray since = app->output.mid(handDownAt);
            return since.contains("[TextInjection] A key is held down") || since.contains("Waiting for the desktop's shortcut keys");
        };
        EXPECT_TRUE(TestSupport::waitFor([&] { return deliveries(*app) > marks.delivered || waits() || app->process.state() != QProcess::Running; }, 90s))
            << "the first dictation ended nowhere while the key was held";
        EXPECT_TRUE(waits() || deliveries(*app) > marks.delivered);
        const qsizetype firstDelivered = reportAt(*app, "[Dictation] Delivered ", marks.delivered + 1);
        // A text is typed in a second or two: on a loaded machine the hand that comes at the
        // app's report of its typing can come after its last key. The row then checks two
        // dictations one after the other, and says so; the press right after a stop must be in time.
        if (typing && firstDelivered >= 0 && firstDelivered < handDownAt)
            std::printf("[ measured ] Wayland %s: the press came after the first text was typed\n", qPrintable(compositor()));
        else
            EXPECT_TRUE(firstDelivered < 0 || firstDelivered > handDownAt) << "the first dictation was in before the hand was on the key";
        std::printf("[ measured ] Wayland %s: %s: the first text %s while the dictation key was held\n", qPrintable(compositor()),
                    window.name(), deliveries(*app) > marks.delivered ? "went in" : "waited");
        // The next dictation's speech, the hand still on the key (a person's next sentences).
        speak(wavs);
        EXPECT_EQ(window.shortcuts(keysBefore).join(QStringLiteral(", ")).toStdString(), "") << "keys went in with the hand's modifiers";
        handUp();
        m_sinceTap.start();
        if (compositor() == QLatin1String("mutter")) {
            afterGnomeRepeats();
            command(QStringLiteral("--toggle-dictation")); // the tap that ends GNOME's dictation
            m_sinceTap.start();
        }
        expectBoth(window, marks, joined(firstWritten, longWritten), mainThread, outputBefore);
        EXPECT_EQ(window.shortcuts(keysBefore).join(QStringLiteral(", ")).toStdString(), "") << "keys went in with the hand's modifiers";
    }

    TestNotificationServer m_notifications;
    /// How long after the hand's press GNOME's shortcut command reaches the app.
    std::chrono::milliseconds m_commandLag{0};

private:
    QProcess m_swayHand;
    MutterKeyboard m_gnomeHand;
    std::atomic<bool> m_repeating{false};
    QElapsedTimer m_sinceTap; ///< since the last press or release the desktop ran a command for
    QElapsedTimer m_sinceTapSent; ///< since the last tap of a dictation's stop was sent
    std::thread m_repeats;
};

TEST_F(DeliveryMatrixWaylandRhythm, DictationsAtAPersonsPace)
{
    m_notifications.keepOtherPrograms = true;
    ASSERT_TRUE(m_notifications.start());
    Window qt;
    {
        const QString problem = qt.start(Window::Kind::qt);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(launch());
    secondPressDuringRecognition(qt);
    keyHeldThroughDelivery(qt, {report});
    {
        Window gtk;
        const QString problem = gtk.start(Window::Kind::gtkOffTheBus);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        keyHeldThroughDelivery(gtk, {report});
        // The desktop's keys type into it: the next press comes while they do. (Not on GNOME: an
        // app off the accessibility bus reports no keys there, and the app learns of its shortcut
        // only from the shortcut's command, which a loaded machine brings after keys have gone;
        // GNOME's row types over a selection in an app on the bus, below.)
        if (compositor() != QLatin1String("mutter"))
            keyHeldThroughDelivery(gtk, longDictation, Moment::typing);
    }
    // The window the dictation was for closes while the key is still held, and another app's
    // window takes the focus: the text goes into neither that window nor one of Quorvel's, it
    // stays on the clipboard (on GNOME, whose clipboard reaches no other app from an app without
    // the focus, in the dictation history), the user is told, and nothing is reported delivered.
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": the target closed before delivery")).toStdString());
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        Window bystander;
        ASSERT_TRUE(qt.focus());
        app->output += app->process.readAll();
        const qsizetype outputBefore = app->output.size();
        const int deliveredBefore = deliveries(*app);
        const int notifiedBefore = int(m_notifications.received.size());
        MainThreadWatch mainThread(app->process.processId());
        const QString written = QString::fromUtf8(report.written);
        const qint64 pid = qt.pid();
        dictateAtPace({report}, [&] {
            ::kill(pid_t(pid), SIGKILL);
            EXPECT_TRUE(TestSupport::waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 20s)) << "the target's process stayed";
            // Another app's window opens and takes the focus.
            const QString problem = bystander.start(Window::Kind::qt);
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        });
        const bool gnome = compositor() == QLatin1String("mutter");
        const QByteArray kept = QString::fromLatin1(gnome ? "[Dictation] Delivery of %1 characters not confirmed: the window it was for is gone"
                                                          : "[Dictation] Kept %1 characters on the clipboard: the window it was for is gone")
                                    .arg(written.size())
                                    .toUtf8();
        EXPECT_TRUE(TestSupport::waitFor([&] {
            app->output += app->process.readAll();
            return deliveries(*app) > deliveredBefore || app->output.indexOf(kept, outputBefore) >= 0 || mainThread.stuck()
                || app->process.state() != QProcess::Running;
        }, 90s)) << "the dictation ended nowhere";
        mainThread.stop();
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        const QByteArray during = app->output.mid(outputBefore);
        EXPECT_TRUE(during.contains(kept)) << during.toStdString();
        EXPECT_EQ(deliveries(*app), deliveredBefore) << "a dictation whose window was gone was reported delivered";
        EXPECT_EQ(bystander.text().toStdString(), "") << "the text reached the window that took the focus";
        // The text waits on the clipboard, as the window in front pastes it.
        if (!gnome) {
            QString clipboard;
            TestSupport::waitFor([&] {
                clipboard = bystander.qt->command(QStringLiteral("clipboard-get")).value(QStringLiteral("text")).toString();
                return clipboard == written;
            }, 20s);
            EXPECT_EQ(clipboard.toStdString(), written.toStdString()) << "the dictation is not on the clipboard";
        }
        // On GNOME, where a toast would take the focus, the desktop's notification tells it.
        if (gnome) {
            EXPECT_TRUE(TestSupport::waitFor([&] { return int(m_notifications.received.size()) > notifiedBefore; }, 20s)) << "the user was not told";
            if (int(m_notifications.received.size()) > notifiedBefore)
                EXPECT_TRUE(m_notifications.received.last().body.contains("closed or did not come back")
                            && m_notifications.received.last().body.contains("dictation history"))
                    << m_notifications.received.last().body.toStdString();
        }
        EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
        expectMainThreadWithinLimit(mainThread);
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", during.right(8000).constData());
    }
}

/// GNOME: the user presses the shortcut again once the last text has started to be typed, and
/// holds it. Its modifiers are down before its command reaches the app (at once, and, as on a
/// loaded machine, a second and a half later, while the text goes on being typed); the app in
/// front reports them to the accessibility bus. No key goes out with them: the text waits for the
/// hand, then goes in whole, and the next dictation after it.
TEST_F(DeliveryMatrixWaylandRhythm, GnomeShortcutPressedAgainWhileTheLastTextIsTyped)
{
    if (compositor() != QLatin1String("mutter"))
        GTEST_SKIP() << "GNOME's shortcut alone reaches the app only through its command (DeliveryMatrix.WaylandRhythmMutter)";
    ASSERT_NO_FATAL_FAILURE(launch());
    Window gtk;
    const QString problem = gtk.start(Window::Kind::gtkSelected);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    for (const auto lag : {0ms, 1500ms}) {
        SCOPED_TRACE("the shortcut's command " + std::to_string(lag.count()) + " ms after the press");
        m_commandLag = lag;
        keyHeldThroughDelivery(gtk, longDictation, Moment::typing);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace WaylandRhythm
