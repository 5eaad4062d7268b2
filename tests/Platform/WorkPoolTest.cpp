// The app's background work runs on a pool of its own: with as much of it blocked as Qt's global
// pool has threads (probes waiting out a hung bus, model loads), a window still paints, since
// Qt's raster engine fills large areas on that global pool.

#include "Platform/BackgroundWork.h"
#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

TEST(WorkPool, BlockedBackgroundWorkLeavesQtsPoolToPainting)
{
    QThreadPool& qtPool = *QThreadPool::globalInstance();
    ASSERT_NE(WorkPool::instance(), &qtPool);
    EXPECT_GE(WorkPool::instance()->maxThreadCount(), 4) << "a two-core machine still gets room for blocking work";

    QObject receiver;
    std::atomic<bool> release{false};
    std::atomic<int> blocked{0};
    std::atomic<int> finished{0};
    const int count = qtPool.maxThreadCount();
    for (int i = 0; i < count; ++i)
        BackgroundWork::run<int>(&receiver, [&] {
            ++blocked;
            while (!release)
                QThread::msleep(5);
            return 1;
        }, [&](int) { ++finished; });
    const bool allBlocked = TestSupport::waitFor([&] { return blocked == std::min(count, WorkPool::instance()->maxThreadCount()); });

    // A fill as large as a window, painted on the main thread as a window's paint event does. If
    // it waits for the pool, a watchdog releases the blocked work after ten seconds, so the wait
    // shows as a slow fill rather than a hung test.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !release; ++i)
            QThread::msleep(10);
        release = true;
    });
    QElapsedTimer clock;
    clock.start();
    QImage image(1920, 1200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        // A colour with alpha goes through the span blending that Qt spreads over its pool.
        painter.fillRect(image.rect(), QColor(40, 80, 120, 128));
    }
    const qint64 fillMs = clock.elapsed();
    release = true;
    watchdog.join();
    EXPECT_TRUE(allBlocked);
    EXPECT_LT(fillMs, 5000) << "the fill waited for the app's blocked background work";
    const QColor blended = image.pixelColor(1000, 600);
    EXPECT_NEAR(blended.blue(), (120 + 255) / 2, 2) << "the half-transparent fill covers the white";
    EXPECT_TRUE(TestSupport::waitFor([&] { return finished == count; })) << "every result came back to its receiver";
    WorkPool::instance()->waitForDone();
}

// Receivers destroyed on their own thread just as their work ends on the pool, each a little
// later after the end than the one before: the answers are dropped, and the pool's threads never
// reach into a receiver, which its thread may free the moment after any check of it made there.
// Posting to the receiver after such a check crashed here (or hung on the freed object's event
// queue lock) within these rounds, run after run.
TEST(WorkPool, AReceiverDestroyedAsItsWorkEndsDropsTheAnswer)
{
    constexpr int rounds = 2048;
    constexpr int batch = 4; // started together: the pool's threads wake once for four rounds
    std::atomic<int> answered{0};
    for (int first = 0; first < rounds; first += batch) {
        struct Round {
            QObject* receiver = nullptr;
            std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
            std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);
        } round[batch];
        for (Round& r : round) {
            r.receiver = new QObject;
            for (int i = 0; i < 3; ++i)
                new QObject(r.receiver); // a destruction a little longer than a bare object's
            BackgroundWork::run<int>(r.receiver, [started = r.started, go = r.go] {
                started->store(true);
                while (!go->load())
                    ;
                return 1;
            }, [&](int) { ++answered; });
        }
        QDeadlineTimer deadline(std::chrono::seconds(60));
        for (Round& r : round)
            while (!r.started->load()) {
                ASSERT_FALSE(deadline.hasExpired()) << "the pool's threads are stuck";
                QThread::yieldCurrentThread();
            }
        for (int k = 0; k < batch; ++k) {
            round[k].go->store(true);
            for (int spin = 0; spin < (first + k) % 256; ++spin)
                std::atomic_signal_fence(std::memory_order_seq_cst); // a short wait the compiler keeps
            delete round[k].receiver;
        }
    }
    WorkPool::instance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(answered, 0) << "an answer reached a receiver that was gone";
}

// The answer comes on the thread of the receiver, also when that is not the one that asked.
TEST(WorkPool, TheAnswerComesOnTheReceiversThread)
{
    QThread other;
    other.start();
    QObject receiver;
    receiver.moveToThread(&other);
    std::atomic<QThread*> answeredOn{nullptr};
    BackgroundWork::run<int>(&receiver, [] { return 7; }, [&](int value) {
        if (value == 7)
            answeredOn = QThread::currentThread();
    });
    EXPECT_TRUE(TestSupport::waitFor([&] { return answeredOn.load() != nullptr; }));
    EXPECT_EQ(answeredOn.load(), &other);
    other.quit();
    other.wait();
    receiver.moveToThread(QThread::currentThread());
}
