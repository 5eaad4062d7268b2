// The delivery matrix's rhythm rows: dictations in quick succession, at a person's pace. The
// dictation key is a toggle here (Ctrl+Shift+D, tapped to start and tapped to stop), so no key
// of the user's is down while the text before goes in (a key held through a delivery is a row of
// its own). The next dictation's press comes while the last one is still being recognised, while
// its text is being typed, and while it is being pasted: each dictation is recorded from its own
// press and goes in after the one before, in order, into the window in front at its press. The
// rows run on an app of each family, two windows of each: a Qt and a GTK field, a GTK editor, a
// browser's page and a terminal.

#include <QRegularExpression>
#include <functional>
#include <cstdio>
#include <gtest/gtest.h>

#include "AppProcess/RunningApp.h"
#include "Rhythm.h"
#include "Speech.h"
#include "Targets.h"
#include "Watchers.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// A namespace of its own: the matrix's files are built as one.
namespace RhythmRows {

/// The dictation key of these rows (Ctrl+Shift+D), tapped once.
bool tapDictationKey()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeySym keys[] = {XK_Control_L, XK_Shift_L, XK_d};
    for (KeySym k : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), True, CurrentTime);
    for (int i = 2; i >= 0; --i)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

struct Row {
    QString name;
    Moment moment;
    Speech first, second;
    bool otherWindow = false; ///< the second dictation is made in another app's window
};

/// The apps the rows dictate into, two windows of each, and the field each row uses.
struct Family {
    const char* name;
    const char* field;
    std::function<std::unique_ptr<Target>()> make;
};
template<typename T, typename... Arguments>
std::function<std::unique_ptr<Target>()> maker(Arguments... arguments)
{
    return [=] { return std::unique_ptr<Target>(std::make_unique<T>(arguments...)); };
}
const Family families[] = {
    {"Qt", "line", maker<QtFieldTarget>()},
    {"Gtk3", "line", maker<GtkFieldTarget>(3)},
    {"Mousepad", "view", maker<MousepadTarget>()},
    {"Firefox", "textarea", maker<BrowserTarget>(BrowserTarget::Kind::firefox)},
    {"Xterm", "line", maker<TerminalTarget>(QStringList{"xterm", "-geometry", "100x10", "-e"})},
};

class DeliveryMatrixRhythm : public ::testing::TestWithParam<std::tuple<Family, Row>> {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        ASSERT_TRUE(windowManagerRuns()) << "no window manager runs on the test display";
        ASSERT_TRUE(prepareFreshProfile(true));
        for (std::unique_ptr<Target>* target : {&first, &second}) {
            *target = std::get<Family>(GetParam()).make();
            const QString problem = (*target)->start();
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quorvel-delivery-matrix-no-speakers"));
        app = std::make_unique<RunningApp>(QStringLiteral("xcb"), QStringList{QStringLiteral("--background")}, env);
        ASSERT_TRUE(app->waitForOutput("starting", 60s)) << app->ended();
        ASSERT_TRUE(answersOnBus() && app->waitForOutput("[HotkeyManager] SUCCESS: Listening for the hotkeys' keys", 60s)) << app->ended();
    }

    int reports(const char* what) { return RhythmRows::reports(*app, what); }
    /// Taps the key, waits until the app listens, plays `speech`; the stop is the caller's.
    void startAndSpeak(const Speech& speech)
    {
        const QString wav = recording(QString::fromUtf8(speech.spoken));
        const int listening = reports("[Dictation] Listening\n");
        ASSERT_TRUE(tapDictationKey());
        ASSERT_TRUE(TestSupport::waitFor([&] { return reports("[Dictation] Listening\n") > listening || app->process.state() != QProcess::Running; }, 60s))
            << "the app did not say it listens";
        Playback playback(wav);
        ASSERT_TRUE(playback.waitForEnd()) << "paplay failed";
    }

    std::unique_ptr<Target> first, second;
    std::unique_ptr<RunningApp> app;
};

TEST_P(DeliveryMatrixRhythm, EachDictationGoesInAfterTheLastIntoItsOwnWindow)
{
    const Row& row = std::get<Row>(GetParam());
    const QString field = QString::fromLatin1(std::get<Family>(GetParam()).field);
    ASSERT_TRUE(first->prepare(field, QString())) << "the first window did not take the focus";
    const qsizetype outputBefore = app->output.size();
    const Marks marks = Marks::of(*app);
    const int deliveredBefore = marks.delivered;
    MainThreadWatch mainThread(app->process.processId());

    startAndSpeak(row.first);
    // The user moves to the other window before the stop: the first dictation's target is the
    // window in front at its press, the second's the one in front at its own.
    if (row.otherWindow)
        ASSERT_TRUE(second->prepare(field, QString())) << "the second window did not take the focus";
    ASSERT_TRUE(tapDictationKey());
    // The next press, at the row's moment of the first dictation's way into the field.
    ASSERT_TRUE(reached(*app, row.moment, marks)) << "the first dictation never reached the row's moment; the app's output during the row:\n"
                                                  << app->output.mid(outputBefore).right(6000).toStdString();
    Target& secondTarget = row.otherWindow ? *second : *first;
    startAndSpeak(row.second);
    ASSERT_TRUE(tapDictationKey());

    // A short text is typed in a few tens of milliseconds: on a loaded machine the press the row
    // sends at the app's report of its typing can come after the last key. The row then checks
    // two dictations one after the other, and says so; the wider moments must be hit.
    if (row.moment == Moment::typing) {
        if (!marks.secondPressBeforeFirstIn(*app))
            std::printf("[ measured ] %s: the press came after the first text was typed\n", qPrintable(row.name));
    } else {
        EXPECT_TRUE(marks.secondPressBeforeFirstIn(*app))
            << "the second press came only after the first dictation was in: the row did not test a press during it";
    }

    const bool both = TestSupport::waitFor([&] { return deliveries(*app) >= deliveredBefore + 2 || app->process.state() != QProcess::Running; }, 120s);
    QString expectedFirst = QString::fromUtf8(row.first.written);
    QString expectedSecond = row.otherWindow ? QString::fromUtf8(row.second.written) : joined(row.first, row.second);
    // A terminal's program receives each new line as a carriage return.
    if (first->isTerminal()) {
        expectedFirst.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        expectedSecond.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    }
    std::optional<QString> text;
    TestSupport::waitFor([&] { return (text = secondTarget.text()) == expectedSecond; }, 20s);
    mainThread.stop();
    EXPECT_TRUE(both) << "not every dictation was delivered";
    EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), expectedSecond.toStdString());
    if (row.otherWindow)
        EXPECT_EQ(first->text().value_or(QStringLiteral("<unreadable>")).toStdString(), expectedFirst.toStdString());
    EXPECT_EQ(deliveries(*app) - deliveredBefore, 2) << "each dictation is delivered once";
    EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
    EXPECT_LT(mainThread.slowestMs(), MainThreadWatch::limitMs) << "the app's main thread was busy for that long (" << mainThread.slowestDetail().toStdString() << ")";
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
        std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(6000).constData());
}

INSTANTIATE_TEST_SUITE_P(X11, DeliveryMatrixRhythm,
                         ::testing::Combine(::testing::ValuesIn(families),
                                            ::testing::Values(Row{QStringLiteral("a second press during recognition"), Moment::recognising, milk, nextWeek},
                                                              Row{QStringLiteral("a second press during recognition, in another window"),
                                                                  Moment::recognising, milk, report, true},
                                                              Row{QStringLiteral("a second press during typing"), Moment::typing, report, nextWeek},
                                                              Row{QStringLiteral("a second press during a paste"), Moment::pasting, signature, milk})),
                         [](const ::testing::TestParamInfo<std::tuple<Family, Row>>& info) {
                             QString name = QString::fromLatin1(std::get<Family>(info.param).name) + QLatin1Char('_') + std::get<Row>(info.param).name;
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                             return name.toStdString();
                         });

} // namespace RhythmRows
