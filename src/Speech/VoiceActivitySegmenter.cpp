#include "Speech/VoiceActivitySegmenter.h"

#include <algorithm>
#include <cmath>

float VoiceActivitySettings::offThreshold() const
{
    return negativeThreshold ? *negativeThreshold : std::max(0.01f, threshold - negativeOffset);
}

namespace {
double roundMs(double t) { return std::round(t * 1000.0) / 1000.0; }
}

std::vector<SpeechSpan> VoiceActivity::segment(const std::vector<float>& probabilities, const VoiceActivitySettings& s,
                                               double totalSeconds)
{
    const float off = s.offThreshold();
    std::vector<SpeechSpan> spans;
    bool triggered = false;
    double start = 0;
    double tempEnd = 0, prevEnd = 0, nextStart = 0;
    bool haveTempEnd = false, havePrevEnd = false;
    struct PossibleEnd { double at, silence; };
    std::vector<PossibleEnd> possibleEnds;
    auto reset = [&] {
        havePrevEnd = haveTempEnd = false;
        prevEnd = nextStart = tempEnd = 0;
        possibleEnds.clear();
    };
    for (size_t i = 0; i < probabilities.size(); ++i) {
        const float p = probabilities[i];
        const double now = double(i) * windowSeconds;
        if (p >= s.threshold && haveTempEnd) {
            const double silence = now - tempEnd;
            if (s.useLongestSilenceAtMaxSpeech && silence > s.minSilenceAtMaxSpeech)
                possibleEnds.push_back({tempEnd, silence});
            haveTempEnd = false;
            tempEnd = 0;
            if (nextStart < prevEnd)
                nextStart = now;
        }
        if (p >= s.threshold && !triggered) {
            triggered = true;
            start = now;
            continue;
        }
        if (triggered && now - start > s.maxSpeech) {
            if (haveTempEnd) {
                // Already in a pause: the span ends where the pause began.
                spans.push_back({start, tempEnd});
                triggered = false;
            } else if (s.useLongestSilenceAtMaxSpeech && !possibleEnds.empty()) {
                const auto longest = *std::max_element(possibleEnds.begin(), possibleEnds.end(),
                                                       [](const PossibleEnd& a, const PossibleEnd& b) { return a.silence < b.silence; });
                spans.push_back({start, longest.at});
                const double resume = longest.at + longest.silence;
                if (resume < now) {
                    start = resume;
                } else {
                    triggered = false;
                }
            } else if (havePrevEnd) {
                spans.push_back({start, prevEnd});
                if (nextStart < prevEnd)
                    triggered = false;
                else
                    start = nextStart;
            } else {
                spans.push_back({start, now});
                triggered = false;
            }
            reset();
            continue;
        }
        if (p < off && triggered) {
            if (!haveTempEnd) {
                haveTempEnd = true;
                tempEnd = now;
            }
            const double silence = now - tempEnd;
            if (!s.useLongestSilenceAtMaxSpeech && silence > s.minSilenceAtMaxSpeech) {
                havePrevEnd = true;
                prevEnd = tempEnd;
            }
            if (silence < s.minSilence)
                continue;
            if (tempEnd - start > s.minSpeech)
                spans.push_back({start, tempEnd});
            triggered = false;
            reset();
        }
    }
    if (triggered && totalSeconds - start > s.minSpeech)
        spans.push_back({start, totalSeconds});

    for (size_t i = 0; i < spans.size(); ++i) {
        SpeechSpan& span = spans[i];
        if (i == 0)
            span.start = std::max(0.0, span.start - s.padding);
        if (i + 1 < spans.size()) {
            SpeechSpan& next = spans[i + 1];
            const double gap = next.start - span.end;
            if (gap < 2 * s.padding) {
                span.end += gap / 2;
                next.start = std::max(0.0, next.start - gap / 2);
            } else {
                span.end = std::min(totalSeconds, span.end + s.padding);
                next.start = std::max(0.0, next.start - s.padding);
            }
        } else {
            span.end = std::min(totalSeconds, span.end + s.padding);
        }
    }
    for (SpeechSpan& span : spans) {
        span.start = roundMs(span.start);
        span.end = roundMs(span.end);
    }
    return spans;
}

std::optional<VoiceActivityStream::Event> VoiceActivityStream::feed(float p)
{
    const double now = double(m_windows) * VoiceActivity::windowSeconds;
    ++m_windows;
    if (p >= m_settings.threshold) {
        m_tempEnd.reset();
        if (!m_triggered) {
            m_triggered = true;
            m_start = now;
            return Event{EventKind::speechStart, roundMs(std::max(0.0, now - m_settings.padding))};
        }
    }
    if (!m_triggered)
        return std::nullopt;
    if (now - m_start > m_settings.maxSpeech) {
        // Too long: end here; speech that goes on starts again with the next loud window.
        m_triggered = false;
        m_tempEnd.reset();
        return Event{EventKind::speechEnd, roundMs(now)};
    }
    if (p < m_settings.offThreshold()) {
        if (!m_tempEnd)
            m_tempEnd = now;
        if (now + VoiceActivity::windowSeconds - *m_tempEnd >= m_settings.minSilence) {
            const double end = *m_tempEnd + m_settings.padding;
            m_triggered = false;
            m_tempEnd.reset();
            return Event{EventKind::speechEnd, roundMs(end)};
        }
    }
    return std::nullopt;
}
