// The matrix's own watchers, on an X server of the test's own that goes away under them.

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Watchers.h"

using namespace std::chrono_literals;

// A row that outlives its ctest time has its session, X server with it, ended under it. The
// focus watch then ends and says why; the process goes on to report. The watch's thread used
// to end the whole process there, and the main thread, still at work, crashed in the globals
// that exit was destroying.
TEST(DeliveryMatrixWatchers, AFocusWatchWhoseXServerGoesAwayEndsAndTheProcessGoesOn)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is installed by scripts/setup";
    QProcess server;
    // The server picks a free display and writes its number to stdout once it takes clients.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 60s)) << "Xvfb gave no display";
    const QByteArray display = ':' + number.trimmed();

    FocusWatch watch(QCoreApplication::applicationPid(), display);
    // Nothing has the focus on a bare server: the watch says so once it is watching.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !watch.losses().isEmpty(); }, 60s));
    server.kill();
    server.waitForFinished(10000);
    EXPECT_TRUE(TestSupport::waitFor([&] { return watch.losses().contains(QStringLiteral("the X server went away")); }, 60s))
        << watch.losses().join(QLatin1Char('\n')).toStdString();
    watch.stop();
}
