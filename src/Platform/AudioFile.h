#pragma once
// Recording files and sample-rate conversion for speech: 16-bit PCM WAVE writing, reading any
// WAVE/FLAC/OGG file as mono float, and the linear-interpolation resampler.

#include <QString>
#include <expected>
#include <vector>

namespace AudioFile {
/// Linear interpolation from `fromRate` to `toRate`. Equal rates or empty input: unchanged.
/// Output count = floor(count / (fromRate / toRate)); sample i reads input position ratio * i.
std::vector<float> resample(const std::vector<float>& input, double fromRate, double toRate);

/// A float sample as signed 16-bit: clamped to [-1, 1], times 32767, truncated toward zero.
qint16 toPcm16(float sample);

/// Writes a RIFF WAVE file (PCM, 16 bits, little-endian) whole, replacing any file there.
/// Returns the number of sample bytes written, or an error text.
std::expected<qint64, QString> writePcm16Wav(const QString& path, const std::vector<float>& samples, int sampleRate, int channels = 1);

struct Audio {
    std::vector<float> samples; ///< mono (channels averaged)
    double sampleRate = 0;
    double durationSeconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};
/// Reads an audio file (WAVE, FLAC, OGG...) as mono float samples at its own rate.
std::expected<Audio, QString> readMono(const QString& path);
}
