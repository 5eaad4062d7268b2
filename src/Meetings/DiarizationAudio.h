#pragma once
// The audio every diarizer reads: the first channel of a file at 16 kHz, peak-normalised to
// 0.9 (left as it is when the gain would lie strictly between 0.8 and 1.2, or when the file
// is nearly silent). A recording is read in blocks (`measure`, then `FileReader` with the gain),
// so a long one is never held whole. Pure functions; the engine logs what they decided.

#include "Meetings/SpeakerDiarizer.h"

#include <QString>
#include <expected>
#include <memory>
#include <vector>

namespace AudioDecoder {
class Stream;
}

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
/// What normalising audio of that peak does.
Normalization normalization(float peak);
/// The gain a reader applies for it (1 unless the audio is scaled).
inline float gainOf(const Normalization& n) { return n.outcome == Normalization::Outcome::scaled ? n.gain : 1.0f; }
/// Normalises `samples` in place and says what it did (an empty list is left alone).
Normalization normalize(std::vector<float>& samples);

/// The peak and the length of a file's first channel at 16 kHz, read in blocks.
struct Level {
    float peak = 0;
    size_t samples = 0;
};
std::expected<Level, QString> measure(const QString& path);

/// A file's first channel at 16 kHz read in order, each sample times `gain`: the samples
/// `loadFirstChannel` and a normalisation with that gain give, a block at a time.
class FileReader {
public:
    static std::expected<std::unique_ptr<FileReader>, QString> open(const QString& path, float gain = 1.0f);
    ~FileReader();
    /// Up to `count` next samples; fewer only at the end (0 there).
    size_t read(float* out, size_t count);
    /// Reads through this reader (which must outlive it).
    SampleReader reader();

private:
    FileReader() = default;
    std::unique_ptr<AudioDecoder::Stream> m_stream;
    std::vector<float> m_frames; ///< interleaved, a block at a time
    size_t m_channels = 1;
    float m_gain = 1;
};

/// The first channel of any file the platform decoder reads, at 16 kHz (not normalised).
std::expected<std::vector<float>, QString> loadFirstChannel(const QString& path);
}
