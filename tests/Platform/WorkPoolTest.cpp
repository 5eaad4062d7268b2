// The app's background work runs on a pool of its own: with as much of it blocked as Qt's global
// pool has threads (probes waiting out a hung bus, model loads), a window still paints, since
// Qt's raster engine fills large areas on that global pool.

#include "Platform/BackgroundWork.h"
#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <QColor>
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
