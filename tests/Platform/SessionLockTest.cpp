// The session's lock state from a logind of the test's own: a peer on the session bus under a
// name of this run that answers LockedHint, and then stops answering (SIGSTOP).

#include "BusPeer.h"
#include "FakeClock.h"
#include "Platform/SessionLock.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SessionLockDesktop, LogindsAnswerComesLaterAndAStoppedLogindHoldsNothingUp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    const QString name = QStringLiteral("org.quorvel.test.Login%1").arg(QCoreApplication::applicationPid());
    BusPeer logind;
    ASSERT_TRUE(logind.start(QStringLiteral(R"(
name = dbus.service.BusName('%1', bus, do_not_queue=True)
class Session(dbus.service.Object):
    @dbus.service.method('org.freedesktop.DBus.Properties', in_signature='ss', out_signature='v')
    def Get(self, interface, prop):
        print('asked ' + interface + ' ' + prop, flush=True)
        return dbus.Boolean(True, variant_level=1)
Session(bus, '/org/freedesktop/login1/session/auto')
)").arg(name))) << logind.output.toStdString();

    FakeClock clock;
    SessionLock lock(clock, {}, QDBusConnection::sessionBus(), name);
    // Asked, not yet answered: the last answer known (none yet: unlocked) until it comes.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(lock.isLocked());
    ASSERT_TRUE(TestSupport::waitFor([&] { return lock.isLocked(); }, 10s));
    EXPECT_TRUE(logind.said("asked org.freedesktop.login1.Session LockedHint\n", 1s));

    // Stopped: each keystroke's question returns at once with the last answer; once logind's
    // time is up, the session counts as unlocked.
    logind.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return logind.isStopped(); }, 10s)) << "logind did not stop";
    clock.advanceSeconds(1);
    timer.restart();
    EXPECT_TRUE(lock.isLocked());
    clock.advanceSeconds(1);
    EXPECT_TRUE(lock.isLocked()) << "a second question while the first is out";
    EXPECT_LT(timer.elapsed(), 100) << "the question waited for the stopped logind";
    ASSERT_TRUE(TestSupport::waitFor([&] { return !lock.isLocked(); }, 10s));
    EXPECT_TRUE(logind.isStopped()) << "logind was continued during the test";
    EXPECT_GE(timer.elapsed(), SessionLock::answerTimeoutMs * 9 / 10);
}
