// The app as a whole process: one instance on the session bus, later launches forward to it.

#include <QProcess>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
QProcessEnvironment appEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUORVEL_HOME", TestSupport::homeFolder());
    return env;
}
}

TEST(SingleInstance, SecondLaunchForwardsTheDebugConsoleLink)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QProcess first;
    first.setProcessEnvironment(appEnvironment());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(TestSupport::binary("quorvel"), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QByteArray output;
    ASSERT_TRUE(TestSupport::waitFor([&] { output += first.readAll(); return output.contains("starting"); }, 15s))
        << output.toStdString();
    EXPECT_FALSE(output.contains("Opened window debug-console"));

    QProcess second;
    second.setProcessEnvironment(appEnvironment());
    second.start(TestSupport::binary("quorvel"), {"halcyra://debug-console"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    EXPECT_TRUE(TestSupport::waitFor([&] { output += first.readAll(); return output.contains("Opened window debug-console"); }, 10s))
        << output.toStdString();

    // An unknown link is refused, and the refusal reaches the second launch as a failure.
    QProcess third;
    third.setProcessEnvironment(appEnvironment());
    third.start(TestSupport::binary("quorvel"), {"halcyra://no-such-place"});
    ASSERT_TRUE(third.waitForFinished(15000));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_TRUE(third.readAllStandardError().contains("Unknown app link"));

    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}
