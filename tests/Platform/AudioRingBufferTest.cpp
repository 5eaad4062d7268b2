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
