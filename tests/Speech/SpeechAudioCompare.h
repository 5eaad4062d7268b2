#pragma once
// Comparing recorded speech with a reference: where the speech is, and how alike two
// loudness envelopes are (normalised cross-correlation over small shifts).

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace SpeechAudioCompare {

inline double peak(const std::vector<float>& samples)
{
    double p = 0;
    for (float s : samples)
        p = std::max(p, double(std::fabs(s)));
    return p;
}

inline std::optional<size_t> lastLoudSample(const std::vector<float>& samples, double threshold)
{
    for (size_t i = samples.size(); i-- > 0;)
        if (std::fabs(samples[i]) > threshold)
            return i;
    return std::nullopt;
}

struct Span {
    size_t first = 0, last = 0;
    double seconds(double rate) const { return double(last - first) / rate; }
};

/// From the first to the last sample above the threshold; none when all is quieter.
inline std::optional<Span> speechSpan(const std::vector<float>& samples, double rate, double threshold = 0.01)
{
    (void)rate;
    size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) <= threshold)
        ++first;
    const auto last = lastLoudSample(samples, threshold);
    if (first >= samples.size() || !last)
        return std::nullopt;
    return Span{first, *last};
}

/// RMS per 10 ms frame of the speech span.
inline std::vector<double> envelope(const std::vector<float>& samples, double rate)
{
    std::vector<double> out;
    const auto span = speechSpan(samples, rate);
    if (!span)
        return out;
    const size_t frame = size_t(rate / 100);
    for (size_t i = span->first; i + frame <= span->last + 1; i += frame) {
        double sum = 0;
        for (size_t j = i; j < i + frame; ++j)
            sum += double(samples[j]) * samples[j];
        out.push_back(std::sqrt(sum / double(frame)));
    }
    return out;
}

/// The best normalised correlation of the two envelopes within ±200 ms of shift.
inline double envelopeCorrelation(const std::vector<float>& a, const std::vector<float>& b, double rate)
{
    const std::vector<double> x = envelope(a, rate), y = envelope(b, rate);
    if (x.empty() || y.empty())
        return 0;
    double best = -1;
    for (int lag = -20; lag <= 20; ++lag) {
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const long j = long(i) + lag;
            if (j < 0 || j >= long(y.size()))
                continue;
            sxy += x[i] * y[size_t(j)];
            sxx += x[i] * x[i];
            syy += y[size_t(j)] * y[size_t(j)];
        }
        if (sxx > 0 && syy > 0)
            best = std::max(best, sxy / std::sqrt(sxx * syy));
    }
    return best;
}
}
