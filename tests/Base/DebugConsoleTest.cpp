#include "Base/DebugConsole.h"

#include <QSignalSpy>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;
using L = DebugConsole::LogLevel;

namespace {
struct Fixture : testing::Test {
    FakeClock clock;
    DebugConsole console{clock};
    void logN(int n, int from = 1)
    {
        for (int i = from; i < from + n; ++i)
            console.log(QString::number(i), L::info, "Test");
    }
    void fire()
    {
        clock.advance(250ms);
        QCoreApplication::processEvents();
    }
};
}

TEST_F(Fixture, OneEntryAppearsOnlyAfterTheQuarterSecond)
{
    console.log("hello", L::debug, "Test");
    EXPECT_TRUE(console.logs().isEmpty());
    clock.advance(249ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(console.logs().isEmpty());
    clock.advance(1ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(console.logs().size(), 1);
    EXPECT_EQ(console.logs()[0].message, QString("hello"));
    EXPECT_EQ(console.logs()[0].level, L::debug);
}

TEST_F(Fixture, RingKeepsTheLatest500InOrder)
{
    struct Case { int count; int head; int first; };
    for (auto c : {Case{500, 0, 1}, Case{501, 1, 2}, Case{1000, 0, 501}}) {
        console.clear();
        logN(c.count);
        fire();
        EXPECT_EQ(console.ringCount(), 500) << c.count;
        EXPECT_EQ(console.ringHead(), c.head) << c.count;
        ASSERT_EQ(console.logs().size(), 500);
        EXPECT_EQ(console.logs().first().message, QString::number(c.first));
        EXPECT_EQ(console.logs().last().message, QString::number(c.count));
    }
}

TEST_F(Fixture, ABurstGivesOnePublication)
{
    QSignalSpy spy(&console, &DebugConsole::logsChanged);
    logN(1000);
    fire();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(console.hasPendingPublication());
}

TEST_F(Fixture, ClearWhilePendingNeverPublishesTheOldTimer)
{
    logN(3);
    clock.advance(250ms); // fired: the publication task is queued
    console.clear();
    EXPECT_TRUE(console.logs().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(console.logs().isEmpty());
    console.log("after", L::info, "Test");
    EXPECT_TRUE(console.hasPendingPublication());
    fire();
    ASSERT_EQ(console.logs().size(), 1);
    EXPECT_EQ(console.logs()[0].message, QString("after"));
}

TEST_F(Fixture, LevelsRoundTripTheirSymbols)
{
    for (L l : {L::info, L::success, L::warning, L::error, L::debug})
        EXPECT_EQ(DebugConsole::levelFromRawValue(DebugConsole::rawValue(l)), l);
    EXPECT_EQ(DebugConsole::rawValue(L::info), QString::fromUtf8("ℹ️"));
    EXPECT_EQ(DebugConsole::rawValue(L::warning).size(), 2); // U+26A0 U+FE0F
    EXPECT_FALSE(DebugConsole::levelFromRawValue("info").has_value());
}

TEST_F(Fixture, LoggingFromOtherThreadsReachesTheRing)
{
    QList<QFuture<void>> futures;
    for (int t = 0; t < 4; ++t)
        futures << QtConcurrent::run([this, t] {
            for (int i = 0; i < 50; ++i)
                console.log(QString("%1-%2").arg(t).arg(i), L::info, "Thread");
        });
    for (auto& f : futures)
        f.waitForFinished();
    ASSERT_TRUE(TestSupport::waitFor([&] { QCoreApplication::processEvents(); return console.ringCount() == 200; }));
    fire();
    EXPECT_EQ(console.logs().size(), 200);
}
