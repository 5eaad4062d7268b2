// The copy key's late copy on a Wayland desktop with data-control (this binary runs inside
// scripts/wayland-session, on KWin): a GTK window off the accessibility bus, whose selection only
// a copy key reads (its text view serves no primary selection), is stopped across the copy's give-up and copies when it goes on, as a window
// on a busy desktop does. (On sway the window's late copy is refused: its serial is older than
// that of the clipboard put back.)

#include "KWinFakeInputEntry.h"
#include "Platform/DesktopSession.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/WaylandFrontApp.h"
#include "StdoutCapture.h"
#include "System/TextAccessibilityHelper.h"
#include "System/TextInjectionService.h"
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
}

// The window takes the copy key only after the copy has given up: its late copy replaced the
// clipboard the user had, just put back, and nothing gave it back.
TEST(TextLateCopyWayland, ALateCopyDoesNotCostTheUsersClipboard)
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

    OffBusGtkWindow gtk;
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
    ASSERT_TRUE(TestSupport::waitFor([] {
        return WaylandDataControl::shared()->text(WaylandDataControl::Selection::clipboard) == QLatin1String("what the user copied");
    }, 20s));

    StdoutCapture output;
    const auto logged = [&](const char* line) { return output.soFar().contains(QLatin1String(line)); };
    {
        TestSupport::StoppedProcess stopped(gtk.pid());
        ASSERT_TRUE(stopped.waitUntilStopped());
        bool done = false;
        std::optional<QString> result;
        TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::TargetApp{gtk.pid(), QStringLiteral("GTK field"), QString()},
                                                 [&](std::optional<QString> r) {
                                                     result = r;
                                                     done = true;
                                                 });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 60s));
        EXPECT_EQ(result, std::nullopt) << "the stopped window copied";
        EXPECT_TRUE(logged("sending Ctrl+C")) << output.soFar().toStdString();
        EXPECT_TRUE(TestSupport::waitFor([] {
            return WaylandDataControl::shared()->text(WaylandDataControl::Selection::clipboard) == QLatin1String("what the user copied");
        }, 20s)) << "the clipboard was not put back at the give-up";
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
