// The accessibility thread on its own: one thread runs every job, one at a time, whoever asks;
// a caller waits no longer than its deadline; a job whose caller gave up does not run; an answer
// posted to the main thread comes exactly once.

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/AtSpiThread.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// A job's body that holds the thread until `release` is set, saying once it started.
std::function<int()> holding(std::atomic<bool>& started, std::atomic<bool>& release, int value)
{
    return [&started, &release, value] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        return value;
    };
}
}

TEST(AtSpiThread, JobsFromSeveralThreadsRunOneAtATimeOnOneThread)
{
    std::mutex lock;
    std::set<std::thread::id> ranOn;
    std::atomic<int> inside{0}, mostInside{0}, wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const int asked = t * 1000 + i;
                const auto answer = AtSpiThread::call<int>([&, asked] {
                    const int now = ++inside;
                    mostInside = std::max(mostInside.load(), now);
                    {
                        std::lock_guard guard(lock);
                        ranOn.insert(std::this_thread::get_id());
                    }
                    if (!AtSpiThread::isCurrent())
                        ++wrong;
                    std::this_thread::sleep_for(std::chrono::microseconds(50 * (asked % 4)));
                    --inside;
                    return asked * 2;
                }, QDeadlineTimer(60s), "test");
                if (answer != asked * 2)
                    ++wrong;
            }
        });
    // The main thread keeps its event loop running meanwhile, as the app's does.
    std::atomic<int> finished{0};
    std::thread joiner([&] {
        for (auto& c : callers)
            c.join();
        finished = 1;
    });
    EXPECT_TRUE(TestSupport::waitFor([&] { return finished.load() == 1; }, 120s));
    joiner.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(mostInside.load(), 1) << "two jobs ran at the same time";
    ASSERT_EQ(ranOn.size(), 1u);
    EXPECT_NE(*ranOn.begin(), std::this_thread::get_id());
    EXPECT_FALSE(AtSpiThread::isCurrent());
}

TEST(AtSpiThread, TheMainThreadNeverWaits)
{
    std::atomic<bool> started{false}, release{false};
    std::thread busy([&] { AtSpiThread::call<int>(holding(started, release, 1), QDeadlineTimer(60s), "test"); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started.load(); }, 30s));
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> ran{false};
    const auto answer = AtSpiThread::call<int>([&] {
        ran = true;
        return 2;
    }, QDeadlineTimer(10s), "the main thread's test");
    EXPECT_LT(timer.elapsed(), 1000) << "the main thread waited for the accessibility thread";
    EXPECT_EQ(answer, std::nullopt);
    release = true;
    busy.join();
    // Whatever the main thread asked is not run behind its back either.
    EXPECT_EQ(AtSpiThread::call<int>([] { return 3; }, QDeadlineTimer(30s), "test").value_or(0), 0) << "asked on the main thread";
    std::optional<int> after;
    std::thread([&] { after = AtSpiThread::call<int>([] { return 3; }, QDeadlineTimer(30s), "test"); }).join();
    EXPECT_EQ(after, 3);
    EXPECT_FALSE(ran.load());
}

// A caller whose deadline passes while the thread is busy gets none at its deadline; its job
// then never runs, and the thread serves the next caller as soon as it is free.
TEST(AtSpiThread, ACallerWaitsNoLongerThanItsDeadline)
{
    std::atomic<bool> started{false}, release{false};
    std::thread busy([&] { AtSpiThread::call<int>(holding(started, release, 1), QDeadlineTimer(60s), "test"); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started.load(); }, 30s));

    std::atomic<bool> lateRan{false};
    std::optional<int> late;
    qint64 waited = 0;
    std::thread impatient([&] {
        QElapsedTimer timer;
        timer.start();
        late = AtSpiThread::call<int>([&] {
            lateRan = true;
            return 2;
        }, QDeadlineTimer(150ms), "test");
        waited = timer.elapsed();
    });
    impatient.join();
    EXPECT_EQ(late, std::nullopt);
    EXPECT_GE(waited, 140);
    EXPECT_LT(waited, 2000) << "the caller waited past its deadline";

    release = true;
    busy.join();
    std::optional<int> next;
    std::thread([&] { next = AtSpiThread::call<int>([] { return 3; }, QDeadlineTimer(30s), "test"); }).join();
    EXPECT_EQ(next, 3);
    EXPECT_FALSE(lateRan.load()) << "a job whose caller had given up still ran";
}

TEST(AtSpiThread, APostedAnswerComesOnceOnTheMainThread)
{
    QThread* main = QThread::currentThread();
    QObject receiver;
    int answers = 0;
    std::optional<int> got;
    bool onMain = false;
    AtSpiThread::post<int>(&receiver, [] { return 7; }, [&](std::optional<int> v) {
        ++answers;
        got = v;
        onMain = QThread::currentThread() == main;
    }, QDeadlineTimer(30s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers > 0; }, 30s));
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(onMain);

    // A job that outlasts its deadline: none at the deadline, and nothing when it ends later.
    std::atomic<bool> started{false}, release{false};
    answers = 0;
    got.reset();
    AtSpiThread::post<int>(&receiver, holding(started, release, 8), [&](std::optional<int> v) {
        ++answers;
        got = v;
    }, QDeadlineTimer(200ms));
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers > 0; }, 30s));
    EXPECT_EQ(got, std::nullopt);
    release = true;
    bool drained = false;
    AtSpiThread::post<int>(&receiver, [] { return 0; }, [&](std::optional<int>) { drained = true; }, QDeadlineTimer(30s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return drained; }, 30s));
    TestSupport::pump(50ms);
    EXPECT_EQ(answers, 1);

    // A receiver that is gone hears nothing.
    bool heard = false, later = false;
    {
        QObject gone;
        AtSpiThread::post<int>(&gone, [] { return 1; }, [&](std::optional<int>) { heard = true; }, QDeadlineTimer(30s));
    }
    AtSpiThread::post<int>(&receiver, [] { return 0; }, [&](std::optional<int>) { later = true; }, QDeadlineTimer(30s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return later; }, 30s));
    EXPECT_FALSE(heard);
}
