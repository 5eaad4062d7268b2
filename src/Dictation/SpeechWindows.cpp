#include "Dictation/SpeechWindows.h"

#include <algorithm>

namespace SpeechWindows {

namespace {
constexpr size_t frameSamples = 160; // 10 ms at 16 kHz
constexpr size_t stretchFrames = 10; // the quietest 100 ms sets the level a pause is measured by

// Where to cut [from, to): the middle of the longest run of quiet 10 ms frames (the latest of
// equally long ones), a frame counting as quiet when its energy is at most twice the mean of
// the quietest 100 ms (or about nothing, in digital silence).
size_t quietestPoint(std::span<const float> samples, size_t from, size_t to)
{
    const size_t frames = (to - from) / frameSamples;
    if (frames == 0)
        return to;
    std::vector<double> energy(frames, 0.0);
    for (size_t f = 0; f < frames; ++f) {
        const size_t at = from + f * frameSamples;
        double sum = 0;
        for (size_t i = at; i < at + frameSamples; ++i)
            sum += double(samples[i]) * double(samples[i]);
        energy[f] = sum;
    }
    const size_t span = std::min(stretchFrames, frames);
    double running = 0;
    for (size_t f = 0; f < span; ++f)
        running += energy[f];
    double quietest = running;
    for (size_t f = span; f < frames; ++f) {
        running += energy[f] - energy[f - span];
        quietest = std::min(quietest, running);
    }
    const double level = std::max(2.0 * quietest / double(span), 1e-9 * double(frameSamples));
    size_t bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (energy[f] <= level) {
            if (runLength++ == 0)
                runStart = f;
            if (runLength >= bestLength) { // the latest of equal runs: windows as long as they may be
                bestLength = runLength;
                bestStart = runStart;
            }
        } else {
            runLength = 0;
        }
    }
    if (bestLength == 0) // only where the level rounds below every frame: the quietest frame
        bestStart = size_t(std::min_element(energy.begin(), energy.end()) - energy.begin()), bestLength = 1;
    return from + (bestStart * 2 + bestLength) * frameSamples / 2;
}
}

std::vector<Window> cut(std::span<const float> samples, size_t maxSamples)
{
    std::vector<Window> windows;
    const size_t n = samples.size();
    maxSamples = std::max(maxSamples, 2 * frameSamples);
    size_t begin = 0;
    while (n - begin > maxSamples) {
        const size_t end = quietestPoint(samples, begin + maxSamples / 2, begin + maxSamples);
        windows.push_back({begin, end});
        begin = end;
    }
    if (begin < n)
        windows.push_back({begin, n});
    return windows;
}

std::expected<size_t, QString> nextWindow(const Reader& read, std::vector<float>& buffer, size_t maxSamples, bool& ended)
{
    while (!ended && buffer.size() <= maxSamples) {
        const size_t wanted = maxSamples + 1 - buffer.size();
        const auto got = read(buffer, wanted);
        if (!got)
            return std::unexpected(got.error());
        ended = *got < wanted;
    }
    return buffer.size() <= maxSamples ? buffer.size() : cut(buffer, maxSamples).front().end;
}

}
