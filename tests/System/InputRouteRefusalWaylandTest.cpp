// The keys' route on GNOME, whose RemoteDesktop portal asks the user in a dialog (the approver
// plays the user, tests/Wayland/approve_remote_interaction.py).

#include <gtest/gtest.h>

#include <QProcess>

#include "Platform/SyntheticKeyboard.h"
#include "PortalRequestsSeen.h"
#include "System/TextInjectionService.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

// The user says no to GNOME's dialog: the keys' route is known refused, the setup reads it (and no
// longer calls every permission granted), and no later key work brings the dialog back in the
// middle of the user's work; the setup's button asks again, and an approval then opens it.
TEST(InputRouteRefusalWayland, ARefusalIsReportedAndAskedAgainOnlyAtTheUsersWord)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "runs in a GNOME session of its own (SystemInputRouteRefusalWaylandMutter)";
    const auto player = [](QProcess& process, const char* answer) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/approve_remote_interaction.py"), QStringLiteral("120")};
        if (answer)
            args << QString::fromLatin1(answer);
        process.start(QStringLiteral("/usr/bin/python3"), args);
        return process.waitForStarted(10000);
    };
    QProcess refuser;
    ASSERT_TRUE(player(refuser, "refuse"));
    PortalRequestsSeen starts;
    TextInjectionService injection;
    const auto run = [&](const std::function<void(TextInjectionService::Completion)>& work) {
        std::optional<std::expected<void, TextInjectionService::Error>> result;
        work([&](std::expected<void, TextInjectionService::Error> r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 150s)) << "the key work never ended";
        return result.value_or(std::unexpected(TextInjectionService::Error::connectionFailed));
    };
    const auto refused = run([&](auto done) { injection.openInputRoute(done); });
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(injection.inputRoute(), TextInjectionService::InputRoute::refused);
    ASSERT_TRUE(TestSupport::waitFor([&] { return refuser.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(refuser.exitCode(), 0) << refuser.readAll().toStdString();
    EXPECT_EQ(starts.count(), 1);

    // The next key work asks nothing: no new dialog, no new request.
    const auto later = run([&](auto done) { injection.sendShortcut({SyntheticKeyboard::keyControl}, SyntheticKeyboard::keyV, done); });
    EXPECT_FALSE(later.has_value());
    EXPECT_EQ(starts.count(), 1) << "the desktop was asked again without the user";

    // The setup's button asks again; the user approves this time.
    QProcess approver;
    ASSERT_TRUE(player(approver, nullptr));
    const auto again = run([&](auto done) { injection.askForInputRouteAgain(done); });
    EXPECT_TRUE(again.has_value());
    EXPECT_EQ(injection.inputRoute(), TextInjectionService::InputRoute::open);
    EXPECT_EQ(starts.count(), 2);
    EXPECT_TRUE(TestSupport::waitFor([&] { return approver.state() == QProcess::NotRunning; }, 60s));
}
