#pragma once
// The audio every diarizer reads: the first channel of a file at 16 kHz, peak-normalised to
// 0.9 (left as it is when the gain would lie strictly between 0.8 and 1.2, or when the file
// is nearly silent). Pure functions; the engine logs what they decided.

#include <QString>
#include <expected>
#include <vector>

namespace DiarizationAudio {
inline constexpr int kSampleRate = 16000;
inline constexpr float kTargetPeak = 0.9f;

/// Linear interpolation between the two nearest source samples; the output count is the
/// truncation of count × target ÷ source.
std::vector<float> linearResample(const std::vector<float>& samples, double sourceRate, double targetRate);

struct Normalization {
    enum class Outcome { nearlySilent, levelsGood, scaled };
    Outcome outcome = Outcome::nearlySilent;
    float peak = 0;
    float gain = 1;
};
/// Normalises `samples` in place and says what it did (an empty list is left alone).
Normalization normalize(std::vector<float>& samples);

/// The first channel of any file the platform decoder reads, at 16 kHz (not normalised).
std::expected<std::vector<float>, QString> loadFirstChannel(const QString& path);
}
