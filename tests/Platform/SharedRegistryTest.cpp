// The registry of shared instances, as the tests' reset between tests uses it.

#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <thread>

namespace {
struct Log {
    std::atomic<int> lines{0};
};

/// Like a store whose writer thread logs: its destructor waits for a thread that asks the
/// registry for another shared instance.
struct Store {
    ~Store()
    {
        std::thread writer([] { SharedRegistry::get<Log>().lines++; });
        writer.join();
    }
};
}

TEST(SharedRegistry, ADestructorMayWaitForAThreadThatAsksForAnotherInstance)
{
    SharedRegistry::get<Log>();
    SharedRegistry::get<Store>();
    // Without waiting for ever: the store's thread gets the log while the reset destroys the store.
    std::atomic<bool> done{false};
    std::thread resetter([&] {
        SharedRegistry::reset();
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
        resetter.detach();
        FAIL() << "the reset waits for the store's thread, which waits for the reset";
    }
    resetter.join();
    // Everything made during the reset went with it.
    bool madeAgain = false;
    SharedRegistry::get<Log>([&] {
        madeAgain = true;
        return std::make_unique<Log>();
    });
    EXPECT_TRUE(madeAgain);
}

namespace {
std::atomic<bool> g_decoding{false};
std::atomic<bool> g_freedWhileDecoding{false};

/// Like the system recognizer, whose decodes run on the work pool: freed while one runs, the
/// decode goes on with freed memory.
struct Recognizer {
    ~Recognizer() { g_freedWhileDecoding = g_freedWhileDecoding || g_decoding; }
};
}

TEST(SharedRegistry, TheResetBetweenTestsWaitsForTheBackgroundWork)
{
    Recognizer& recognizer = SharedRegistry::get<Recognizer>();
    g_decoding = true;
    g_freedWhileDecoding = false;
    WorkPool::instance()->start([&recognizer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)recognizer;
        g_decoding = false;
    });
    // The test ends while the decode runs.
    TestSupport::resetSharedInstances();
    EXPECT_FALSE(g_decoding);
    EXPECT_FALSE(g_freedWhileDecoding) << "the recognizer was freed while the work pool decoded with it";
}
