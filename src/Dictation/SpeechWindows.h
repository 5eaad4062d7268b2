#pragma once
// A long recording cut into windows a recogniser hears one at a time, so that its memory stays
// that of one window however long the recording is. The windows follow each other and cover
// the samples exactly (no sample heard twice or left out), and each cut lies in the middle of
// the quietest stretch of the later half of its window: a pause between words where there is
// one, so no word is split between two windows.

#include <QString>
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <vector>

namespace SpeechWindows {

struct Window {
    size_t begin = 0; ///< first sample
    size_t end = 0;   ///< one past the last sample
    bool operator==(const Window&) const = default;
};

/// Samples read a piece at a time: appends up to `count` samples to `into` and says how many
/// (fewer only at the end), or why it could not.
using Reader = std::function<std::expected<size_t, QString>(std::vector<float>& into, size_t count)>;

/// The windows of `samples` (16 kHz mono), each at most `maxSamples` long; a single window
/// when they fit in one, none when there are none.
std::vector<Window> cut(std::span<const float> samples, size_t maxSamples);

/// For a recogniser hearing what `read` gives window by window: reads on until `buffer` holds
/// more than a window or the samples end (`ended` is then set), and gives the length of the
/// window at the buffer's front (the cut of `cut`, or all that is left at the end; 0 when
/// nothing is). The caller hears that many samples and erases them. A cut depends only on the
/// window before it, so the windows are those of the whole recording, and no more than two
/// windows of it are held at once.
std::expected<size_t, QString> nextWindow(const Reader& read, std::vector<float>& buffer, size_t maxSamples, bool& ended);

}
