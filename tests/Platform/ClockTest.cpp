#include "Platform/Clock.h"
#include "FakeClock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

TEST(FakeClock, FiresDueTimersInOrderAndCancels)
{
    FakeClock clock;
    std::vector<int> fired;
    clock.singleShot(300ms, [&] { fired.push_back(3); });
    clock.singleShot(100ms, [&] { fired.push_back(1); });
    const auto cancelled = clock.singleShot(200ms, [&] { fired.push_back(2); });
    clock.cancel(cancelled);
    clock.advance(150ms);
    EXPECT_EQ(fired, std::vector<int>({1}));
    clock.advance(150ms);
    EXPECT_EQ(fired, std::vector<int>({1, 3}));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(FakeClock, RepeatingAndNestedTimers)
{
    FakeClock clock;
    int ticks = 0;
    std::vector<double> nestedAt;
    const auto start = clock.monotonicSeconds();
    const auto id = clock.repeating(100ms, [&] {
        ++ticks;
        if (ticks == 2)
            clock.singleShot(50ms, [&] { nestedAt.push_back(clock.monotonicSeconds() - start); });
    });
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 10);
    ASSERT_EQ(nestedAt.size(), 1u);
    EXPECT_NEAR(nestedAt[0], 0.25, 1e-9); // created at 0.2 s inside the advance, due at 0.25 s
    clock.cancel(id);
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 10);
}

TEST(FakeClock, WallTimeFollowsAdvance)
{
    FakeClock clock;
    const QDateTime t0 = clock.now();
    clock.advanceSeconds(1.5);
    EXPECT_EQ(t0.msecsTo(clock.now()), 1500);
}
