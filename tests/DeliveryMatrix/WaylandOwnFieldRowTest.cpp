// The delivery matrix's row of a dictation started in one of Quorvel's own text fields, on sway:
// the Dictionary's search field of the app's main window has the keyboard focus, the dictation
// key goes down and up as sway's bindings report it, real speech is said. The text goes into that
// field in the app's own process: nothing is typed through the compositor, no other window is
// focused meanwhile (sway's own window events tell every focus change), and the app the user was
// in before gets nothing. The field is focused and read back over the accessibility bus.

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "OwnField.h"
#include "Platform/SettingsStore.h"
#include "WaylandDictation.h"

// A namespace of its own: the matrix's files are built as one.
namespace WaylandOwnFieldRow {

using namespace WaylandDictation;

/// Every window sway gives the focus to from now on, by its process.
class SwayFocusEvents {
public:
    SwayFocusEvents()
    {
        m_events.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-m"), QStringLiteral("-t"), QStringLiteral("subscribe"),
                                                    QStringLiteral("[\"window\"]")});
    }
    ~SwayFocusEvents()
    {
        m_events.kill();
        m_events.waitForFinished(10000);
    }
    bool started() { return m_events.waitForStarted(10000); }
    /// The processes whose windows took the focus so far (one entry per focus change).
    QList<qint64> focused()
    {
        m_buffer += m_events.readAllStandardOutput();
        QList<qint64> pids;
        for (const QByteArray& line : m_buffer.split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("change")).toString() == QLatin1String("focus"))
                pids << qint64(event.value(QStringLiteral("container")).toObject().value(QStringLiteral("pid")).toDouble());
        }
        return pids;
    }

private:
    QProcess m_events;
    QByteArray m_buffer;
};

/// Gives the focus to `pid`'s window through sway's IPC.
bool swayFocus(qint64 pid)
{
    QProcess focus;
    focus.start(QStringLiteral("swaymsg"), {QStringLiteral("[pid=%1] focus").arg(pid)});
    return focus.waitForFinished(10000) && focus.exitCode() == 0;
}

class DeliveryMatrixWaylandOwnField : public WaylandDictatingApp {
protected:
    void SetUp() override
    {
        WaylandDictatingApp::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        if (compositor() != QLatin1String("sway"))
            GTEST_SKIP() << "sway's IPC tells which window has the focus";
        // Past the setup: the main window opens with its tabs.
        SettingsStore::shared().setBool("hasCompletedOnboarding", true);
        ASSERT_TRUE(SettingsStore::shared().save());
        // The app the user was in before.
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        ASSERT_TRUE(before.start(extra)) << before.error().toStdString();
        QProcessEnvironment env;
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quorvel-delivery-matrix-no-speakers"));
        // The app's fields on the accessibility bus, for the test to focus and read.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app = std::make_unique<RunningApp>(QStringLiteral("wayland"), QStringList{}, env);
        ASSERT_TRUE(app->waitForOutput("starting", 60s)) << app->ended();
        ASSERT_TRUE(answersOnBus()) << app->ended();
        ASSERT_TRUE(app->waitForOutput("[VirtualKeyboard] Virtual keyboard open", 60s)) << app->output.right(3000).toStdString();
    }

    /// The own field over the accessibility bus ("focus" gives it the focus first).
    std::optional<QString> field(const QString& what) { return OwnField::read(app->process.processId(), what); }

    AnotherAppProcess before;
};

TEST_F(DeliveryMatrixWaylandOwnField, ADictationStartedInQuorvelsOwnFieldGoesIntoThatField)
{
    const qint64 pid = app->process.processId();
    ASSERT_TRUE(TestSupport::waitFor([&] { return swayFocus(pid); }, 60s)) << "the app showed no window";
    ASSERT_TRUE(TestSupport::waitFor([&] { return field(QStringLiteral("focus")).has_value(); }, 60s))
        << "the app's own field was not found and focused";
    ASSERT_EQ(field(QStringLiteral("text")).value_or(QStringLiteral("<none>")).toStdString(), "") << "the app's own field is not empty";
    before.command(QStringLiteral("keys-clear"));
    app->output += app->process.readAll();
    const qsizetype outputBefore = app->output.size();
    SwayFocusEvents focusEvents;
    ASSERT_TRUE(focusEvents.started());
    MainThreadWatch mainThread(pid);

    dictate(WaylandPath::keyDownUp, report);

    const QString expected = QString::fromUtf8(report.written);
    std::optional<QString> text;
    const bool landed = TestSupport::waitFor([&] {
        app->output += app->process.readAll();
        return (text = field(QStringLiteral("text"))) == expected || app->output.indexOf("[Dictation] Kept ", outputBefore) >= 0
            || app->output.indexOf("[Dictation] Delivered ", outputBefore) >= 0 || app->process.state() != QProcess::Running;
    }, 90s);
    // The app's report of the delivery, which may reach the test after the field's text.
    const QByteArray inserted = "(inserted into Quorvel's own text field)";
    TestSupport::waitFor([&] {
        app->output += app->process.readAll();
        return app->output.indexOf(inserted, outputBefore) >= 0 || app->process.state() != QProcess::Running;
    }, 10s);
    text = field(QStringLiteral("text"));
    mainThread.stop();
    const QByteArray rowOutput = app->output.mid(outputBefore);
    EXPECT_TRUE(landed) << "the dictation did not reach the field";
    EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), expected.toStdString()) << rowOutput.right(4000).constData();
    EXPECT_TRUE(rowOutput.contains(inserted)) << "the app reported no delivery into its own field";
    EXPECT_FALSE(rowOutput.contains("[TextInjection] Typing ")) << "keys were typed through the compositor";
    QStringList others;
    for (qint64 focused : focusEvents.focused())
        if (focused != pid)
            others << QString::number(focused);
    EXPECT_TRUE(others.isEmpty()) << "another window took the focus (pids " << others.join(QStringLiteral(", ")).toStdString() << ", the app's " << pid << ")";
    EXPECT_EQ(before.fieldText(QStringLiteral("line")).toStdString(), "") << "the app the user was in before got the text";
    EXPECT_TRUE(before.keys().isEmpty()) << "the app the user was in before got keys: " << before.keys().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
    expectMainThreadWithinLimit(mainThread);
}

} // namespace WaylandOwnFieldRow
