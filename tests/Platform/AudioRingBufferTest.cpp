// The ring buffer that holds the newest captured samples at its own rate.

#include "Platform/AudioRingBuffer.h"

#include <gtest/gtest.h>

TEST(AudioRingBuffer, KeepsTheNewestSamplesAtItsOwnRate)
{
    EXPECT_EQ(AudioRingBuffer(60, 24000).capacity(), 1440000u);
    AudioRingBuffer ring(10, 1); // ten slots
    EXPECT_TRUE(ring.readLast(5).empty()); // nothing written
    std::vector<float> first(15);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = float(i);
    ring.write(first.data(), first.size(), 1);
    EXPECT_EQ(ring.readLast(3), (std::vector<float>{12, 13, 14}));
    EXPECT_EQ(ring.readLast(100).size(), 10u); // clamped to the capacity
    EXPECT_EQ(ring.readLast(100).front(), 5);
    EXPECT_TRUE(ring.readLast(0).empty());

    AudioRingBuffer resampled(1, 24000);
    const std::vector<float> block(4800, 0.25f);
    resampled.write(block.data(), block.size(), 48000); // halved to 24 kHz
    EXPECT_EQ(resampled.readLast(24000).size(), 2400u);
    resampled.write(block.data(), block.size(), 24000.5); // within 1 Hz: taken as it is
    EXPECT_EQ(resampled.readLast(24000).size(), 2400u + 4800u);
}

TEST(AudioRingBuffer, WrapsReportsWhatIsThereAndClears)
{
    AudioRingBuffer ring(8, 1); // capacity 8
    std::vector<float> six{1, 2, 3, 4, 5, 6}, five{7, 8, 9, 10, 11};
    ring.write(six.data(), six.size(), 1);
    EXPECT_EQ(ring.availableSamples(), 6u);
    ring.write(five.data(), five.size(), 1); // 2 to the end, 3 from slot 0
    EXPECT_EQ(ring.readLast(100), (std::vector<float>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(ring.availableSamples(), 8u);
    EXPECT_DOUBLE_EQ(ring.availableDuration(), 8.0);
    EXPECT_EQ(ring.totalWritten(), 11u);

    ring.clear();
    EXPECT_EQ(ring.availableSamples(), 0u);
    EXPECT_TRUE(ring.readLast(3).empty());
    ring.write(five.data(), 2, 1);
    EXPECT_EQ(ring.readLast(100), (std::vector<float>{7, 8})); // like a new buffer

    AudioRingBuffer live(30, 16000);
    const std::vector<float> second(48000, 0.1f);
    live.write(second.data(), second.size(), 48000);
    EXPECT_NEAR(live.availableDuration(), 1.0, 0.001);
    live.clear();
    live.write(second.data(), second.size(), 48000); // the resampler starts afresh too
    EXPECT_NEAR(live.availableDuration(), 1.0, 0.001);
}

TEST(AudioRingBuffer, MixesInterleavedFramesToMono)
{
    struct Case {
        const char* name;
        std::vector<float> data;
        int channels;
        std::vector<float> mono;
    };
    const std::vector<Case> cases = {
        {"stereo averages left and right", {1, 0, 0.5f, 0.5f, -1, 1}, 2, {0.5f, 0.5f, 0}},
        {"mono stays as it is", {0.1f, 0.2f, 0.3f}, 1, {0.1f, 0.2f, 0.3f}},
        {"six channels: only the first two count", {1, 1, 9, 9, 9, 9, 0, 1, 9, 9, 9, 9}, 6, {1, 0.5f}},
        {"a partial frame is dropped", {1, 1, 1}, 2, {1}},
        {"nothing", {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioRingBuffer::mixToMono(c.data.data(), c.data.size(), c.channels), c.mono);
    }
    // 4096 bytes of stereo float frames give 512 mono samples.
    const std::vector<float> block(1024, 0.25f);
    EXPECT_EQ(AudioRingBuffer::mixToMono(block.data(), block.size(), 2).size(), 512u);
}
