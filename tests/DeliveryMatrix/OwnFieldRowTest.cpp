// The delivery matrix's row of a dictation started in one of Quorvel's own text fields: the
// Dictionary's search field of the app's main window has the keyboard focus, the dictation key
// is held, real speech is said. The text goes into that field, in the app's own process: no key
// is typed into the window and no other window is activated meanwhile (the X input focus stays
// on the app's window throughout), not even the app the user was in before, which gets nothing.
// The field is focused and read back over the accessibility bus.

#include <gtest/gtest.h>

#include "AppProcess/RunningApp.h"
#include "OwnField.h"
#include "Platform/SettingsStore.h"
#include "Speech.h"
#include "Targets.h"
#include "Watchers.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// A namespace of its own: the matrix's files are built as one.
namespace OwnFieldRow {

/// Right Ctrl, the dictation key, down or up.
void dictationKey(bool down)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), down, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

class DeliveryMatrixOwnField : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QUORVEL_MATRIX_OWN_FIELD") != "1")
            GTEST_SKIP() << "runs in a test session of its own (DeliveryMatrix.X11OwnField)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        ASSERT_TRUE(windowManagerRuns()) << "no window manager runs on the test display";
        ASSERT_TRUE(prepareFreshProfile(false));
        // Past the setup: the main window opens with its tabs.
        SettingsStore::shared().setBool("hasCompletedOnboarding", true);
        ASSERT_TRUE(SettingsStore::shared().save());
        // The app the user was in before: the one a dictation started inside Quorvel used to
        // bring to the front.
        const QString problem = before.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_TRUE(before.prepare(QStringLiteral("line"), QString())) << "the other app did not take the focus";
        QProcessEnvironment env;
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quorvel-delivery-matrix-no-speakers"));
        // The app's fields on the accessibility bus, for the test to focus and read.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app = std::make_unique<RunningApp>(QStringLiteral("xcb"), QStringList{}, env);
        ASSERT_TRUE(app->waitForOutput("starting", 60s)) << app->ended();
        ASSERT_TRUE(answersOnBus() && app->waitForOutput("[HotkeyManager] SUCCESS: Listening for the hotkeys' keys", 60s)) << app->ended();
    }

    /// The own field over the accessibility bus ("focus" gives it the focus first).
    std::optional<QString> field(const QString& what) { return OwnField::read(app->process.processId(), what); }
    int reports(const char* what)
    {
        app->output += app->process.readAll();
        return int(app->output.count(what));
    }

    QtFieldTarget before;
    std::unique_ptr<RunningApp> app;
};

TEST_F(DeliveryMatrixOwnField, ADictationStartedInQuorvelsOwnFieldGoesIntoThatField)
{
    const qint64 pid = app->process.processId();
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::forPid(pid).has_value(); }, 60s)) << "the app showed no window";
    ASSERT_TRUE(TestSupport::waitFor([&] {
        if (X11FrontApp::inputFocusPid() != pid)
            X11FrontApp::activate(pid);
        return X11FrontApp::inputFocusPid() == pid;
    }, 30s)) << "the app's window did not take the focus";
    ASSERT_EQ(field(QStringLiteral("focus")).value_or(QStringLiteral("<none>")).toStdString(), "")
        << "the app's own field was not found empty and focused";
    before.prepare(QStringLiteral("line"), QString()); // its keys from now on
    X11FrontApp::activate(pid);
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == pid; }, 30s)) << "the app's window did not take the focus back";
    const qsizetype outputBefore = app->output.size();
    FocusWatch focus(pid);
    MainThreadWatch mainThread(pid);

    const QString wav = recording(QString::fromUtf8(report.spoken));
    const int listening = reports("[Dictation] Listening\n");
    dictationKey(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return reports("[Dictation] Listening\n") > listening || app->process.state() != QProcess::Running; }, 60s))
        << "the app did not say it listens";
    Playback playback(wav);
    EXPECT_TRUE(playback.waitForEnd()) << "paplay failed";
    dictationKey(false);

    const QString expected = QString::fromUtf8(report.written);
    std::optional<QString> text;
    const bool landed = TestSupport::waitFor([&] {
        app->output += app->process.readAll();
        return (text = field(QStringLiteral("text"))) == expected || app->output.indexOf("[Dictation] Kept ", outputBefore) >= 0
            || app->output.indexOf("[Dictation] Handed ", outputBefore) >= 0
            || app->process.state() != QProcess::Running;
    }, 90s);
    // The app's report of the delivery, which may reach the test after the field's text.
    const QByteArray inserted = "(inserted into Quorvel's own text field)";
    TestSupport::waitFor([&] { return reports(inserted.constData()) > 0 || app->process.state() != QProcess::Running; }, 10s);
    focus.stop();
    mainThread.stop();
    const QByteArray rowOutput = app->output.mid(outputBefore);
    EXPECT_TRUE(landed) << "the dictation did not reach the field";
    EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), expected.toStdString()) << rowOutput.right(4000).constData();
    EXPECT_TRUE(rowOutput.contains(inserted)) << "the app reported no delivery into its own field";
    EXPECT_FALSE(rowOutput.contains("[TextInjection] Typing ")) << "keys were typed into the app's own window";
    EXPECT_TRUE(focus.losses().isEmpty()) << "another window was activated: " << focus.losses().join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(before.text().value_or(QStringLiteral("<unreadable>")).toStdString(), "") << "the app the user was in before got the text";
    EXPECT_TRUE(before.keysReceived().value_or(QStringList()).isEmpty()) << "the app the user was in before got keys";
    EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
    EXPECT_LT(mainThread.slowestMs(), MainThreadWatch::limitMs) << "the app's main thread was busy for that long (" << mainThread.slowestDetail().toStdString() << ")";
}

} // namespace OwnFieldRow
