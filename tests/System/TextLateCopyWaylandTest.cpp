// The copy key on a Wayland desktop with data-control (this binary runs inside
// scripts/wayland-session, on KWin): a GTK window off the accessibility bus, whose selection only
// a copy key reads (its text view serves no primary selection), is stopped across the copy's
// first look or its give-up and copies when it goes on, as a window on a busy desktop does. (On
// sway the window's late copy is refused: its serial is older than that of the clipboard put
// back.)

#include "FakeClock.h"
#include "KWinFakeInputEntry.h"
#include "Platform/DesktopSession.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/WaylandFrontApp.h"
#include "StdoutCapture.h"
#include "System/TextAccessibilityHelper.h"
#include "System/TextInjectionService.h"
#include "System/TextLateCopyWatch.h"
#include "GtkFieldProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

QString waylandCompositor() { return qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR"); }

/// The clipboard as another app reads it (wl-paste, through data-control).
QString pastedClipboard()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    return paste.waitForFinished(10000) ? QString::fromUtf8(paste.readAllStandardOutput()) : QStringLiteral("(wl-paste hung)");
}

/// A GTK 3 window of its own, off the accessibility bus (the delivery matrix's field), with the
/// focus.
class OffBusGtkWindow : public GtkFieldProcess {
public:
    QString start()
    {
        QProcessEnvironment offTheBus;
        offTheBus.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        if (const QString why = GtkFieldProcess::start(offTheBus); !why.isEmpty())
            return why;
        return TestSupport::waitFor([&] { return state().value(QStringLiteral("active")).toBool(); }, 60s)
                   ? QString()
                   : QStringLiteral("the GTK window did not get the focus");
    }
    QStringList keys() const
    {
        QStringList out;
        for (const QJsonValue& key : state().value(QStringLiteral("keys")).toArray())
            out << key.toString();
        return out;
    }
};

/// A session with data-control, the keys' route open, and a GTK window off the accessibility bus
/// with the focus, "these" selected in its text view (which serves no primary selection: only the
/// copy key reads it), and "what the user copied" on the clipboard.
class TextLateCopyWayland : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (waylandCompositor().isEmpty())
            GTEST_SKIP() << "runs inside scripts/wayland-session";
        WaylandDataControl::open();
        ASSERT_TRUE(TestSupport::waitFor([] { return !WaylandDataControl::isOpening(); }, 30s));
        if (!WaylandDataControl::shared())
            GTEST_SKIP() << "no data-control on this compositor: nothing reads a copy there";
        if (DesktopSession::current().keyRoute() == DesktopSession::KeyRoute::fakeInput)
            ASSERT_TRUE(KWinFakeInputEntry::allow({})) << "KWin did not offer fake input to a program its desktop entry allows";
        WaylandFrontApp::instance().start();
        // The app keeps its keyboard open for its life, as it does from launch: on sway the seat has
        // no keyboard (and no window the focus) before it.
        bool opened = false;
        std::optional<TextInjectionService::Error> notOpened;
        TextInjectionService::shared().openInputRoute([&](std::expected<void, TextInjectionService::Error> r) {
            if (!r)
                notOpened = r.error();
            opened = true;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return opened; }, 60s));
        ASSERT_FALSE(notOpened) << TextInjectionService::description(*notOpened).toStdString();

        const QString started = gtk.start();
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const auto front = WaylandFrontApp::instance().frontmost();
            return front && front->pid == gtk.pid();
        }, 30s)) << "the desktop does not name the GTK window's app in front";
        // Selected in the text view, which serves no primary selection: only the copy key reads it
        // (the entry's selection would be read from the primary selection).
        ASSERT_TRUE(gtk.send({{"viewPrimary", false}}));
        ASSERT_TRUE(gtk.send({{"set", "view"}, {"text", "read these words"}, {"focus", "view"}}));
        ASSERT_TRUE(gtk.send({{"select", QJsonArray{5, 10}}, {"in", "view"}}));
        QProcess copy;
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("what the user copied")});
        ASSERT_TRUE(copy.waitForFinished(10000));
        ASSERT_TRUE(userClipboardIsBack()) << "wl-copy's clipboard did not come";
    }

    /// Whether the clipboard holds what the user copied (as data-control read it) in time.
    static bool userClipboardIsBack()
    {
        return TestSupport::waitFor([] {
            return WaylandDataControl::shared()->text(WaylandDataControl::Selection::clipboard) == QLatin1String("what the user copied");
        }, 20s);
    }

    /// Reads the selection of the window (the copy key's route), handing the answer to `result`
    /// and setting `done`.
    void readSelection(bool& done, std::optional<QString>& result)
    {
        TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::TargetApp{gtk.pid(), QStringLiteral("GTK field"), QString()},
                                                 [&](std::optional<QString> r) {
                                                     result = r;
                                                     done = true;
                                                 });
    }

    OffBusGtkWindow gtk;
};

/// The same on a fake clock, installed before anything holds the shared clock.
class TextCopyWayland : public TextLateCopyWayland {
protected:
    void SetUp() override
    {
        clock = &static_cast<FakeClock&>(SharedRegistry::install<Clock>(std::make_unique<FakeClock>()));
        TextLateCopyWayland::SetUp();
    }

    FakeClock* clock = nullptr;
};
}

// The window takes the copy key only after the copy has given up: its late copy replaced the
// clipboard the user had, just put back, and nothing gave it back.
TEST_F(TextLateCopyWayland, ALateCopyDoesNotCostTheUsersClipboard)
{
    StdoutCapture output;
    const auto logged = [&](const char* line) { return output.soFar().contains(QLatin1String(line)); };
    {
        TestSupport::StoppedProcess stopped(gtk.pid());
        ASSERT_TRUE(stopped.waitUntilStopped());
        bool done = false;
        std::optional<QString> result;
        readSelection(done, result);
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 60s));
        EXPECT_EQ(result, std::nullopt) << "the stopped window copied";
        EXPECT_TRUE(logged("sending Ctrl+C")) << output.soFar().toStdString();
        EXPECT_TRUE(userClipboardIsBack()) << "the clipboard was not put back at the give-up";
        ASSERT_TRUE(stopped.resume());
    }
    // The window takes the copy key now, and copies what is selected.
    EXPECT_TRUE(TestSupport::waitFor([&] { return gtk.keys().contains(QLatin1String("ctrl+c")); }, 30s))
        << gtk.keys().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] { return logged("The copy came "); }, 30s));
    QString now;
    const bool held = TestSupport::waitFor([&] { return (now = pastedClipboard()) == QLatin1String("what the user copied"); }, 20s);
    const QString lines = output.text();
    EXPECT_TRUE(held) << "the clipboard holds \"" << now.toStdString() << "\"";
    EXPECT_FALSE(lines.contains(QLatin1String("these")) || lines.contains(QLatin1String("what the user copied"))) << "the clipboard's text was logged";
    if (::testing::Test::HasFailure())
        std::printf("%s\n", qPrintable(lines.right(4000)));
}

// The window takes the copy key a moment after the copy first looked (it is stopped across the
// look, as a busy desktop holds it): its copy is read as soon as data-control has been told of
// the new owner and has read it, with the clock standing still meanwhile (nothing looks again on
// a timer). A window that has not copied by the deadline is given up on exactly then, and its copy
// coming after that is known for the late copy as soon as it is read, the clock still standing.
// Either way the user's clipboard is given back.
TEST_F(TextCopyWayland, ACopyIsReadAsItComesOrGivenUpAtTheDeadline)
{
    const auto copyWait = std::chrono::milliseconds(qint64(TextAccessibilityHelper::defaultCopyWaitDelay * 1000));
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "the window copies once it goes on" : "the window copies only after the deadline");
        StdoutCapture output;
        const auto logged = [&](const char* line) { return output.soFar().contains(QLatin1String(line)); };
        TestSupport::StoppedProcess stopped(gtk.pid());
        ASSERT_TRUE(stopped.waitUntilStopped());
        bool done = false;
        std::optional<QString> result;
        readSelection(done, result);
        // The activation's waits take their time; from the copy key on the clock moves only here.
        ASSERT_TRUE(clock->followRealTimeUntil([&] { return done || logged("Using delays"); }, 60s)) << output.soFar().toStdString();
        ASSERT_FALSE(done);
        const auto sent = clock->monotonic();
        // The first look, made while the window could not have copied yet.
        clock->advance(copyWait);
        EXPECT_FALSE(done);
        if (copies) {
            ASSERT_TRUE(stopped.resume());
            EXPECT_TRUE(TestSupport::waitFor([&] { return done; }, 30s)) << "the copy was not seen while the clock stood still";
            EXPECT_EQ(clock->monotonic(), sent + copyWait);
            EXPECT_EQ(result, QStringLiteral("these"));
            EXPECT_TRUE(logged("The clipboard has a new owner")) << output.soFar().toStdString();
            clock->advance(std::chrono::milliseconds(TextAccessibilityHelper::copyRestoreDelay));
        } else {
            clock->advance(std::chrono::duration_cast<std::chrono::milliseconds>(sent + TextAccessibilityHelper::copyAwaitLimit - clock->monotonic())
                           - 1ms);
            QCoreApplication::processEvents();
            EXPECT_FALSE(done) << "given up before the deadline";
            clock->advance(1ms);
            EXPECT_TRUE(done) << "still waiting at the deadline";
            EXPECT_EQ(result, std::nullopt);
            // The window copies now, after the give-up: the watch that follows takes it for the
            // late copy as soon as data-control has read it, the clock still standing.
            ASSERT_TRUE(stopped.resume());
            EXPECT_TRUE(TestSupport::waitFor([&] { return logged("The copy came "); }, 30s)) << "the late copy was not seen while the clock stood still";
            EXPECT_EQ(clock->monotonic(), sent + TextAccessibilityHelper::copyAwaitLimit);
        }
        EXPECT_TRUE(userClipboardIsBack()) << "the clipboard was not put back";
        const QString lines = output.text();
        EXPECT_FALSE(lines.contains(QLatin1String("these")) || lines.contains(QLatin1String("what the user copied"))) << "the clipboard's text was logged";
        if (::testing::Test::HasFailure())
            std::printf("%s\n", qPrintable(lines.right(4000)));
    }
}
