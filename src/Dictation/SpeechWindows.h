#pragma once
// A long recording cut into windows a recogniser hears one at a time, so that its memory stays
// that of one window however long the recording is. The windows follow each other and cover
// the samples exactly (no sample heard twice or left out), and each cut lies in the middle of
// the quietest stretch of the later half of its window: a pause between words where there is
// one, so no word is split between two windows.

#include <cstddef>
#include <span>
#include <vector>

namespace SpeechWindows {

struct Window {
    size_t begin = 0; ///< first sample
    size_t end = 0;   ///< one past the last sample
    bool operator==(const Window&) const = default;
};

/// The windows of `samples` (16 kHz mono), each at most `maxSamples` long; a single window
/// when they fit in one, none when there are none.
std::vector<Window> cut(std::span<const float> samples, size_t maxSamples);

}
