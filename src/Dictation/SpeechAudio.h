#pragma once
// Audio for the recognition engines: files decoded to 16 kHz mono float samples, and the
// linear-interpolation resampler the dictation recording uses.

#include <QString>
#include <expected>
#include <optional>
#include <vector>

#include "Dictation/SpeechWindows.h"

namespace SpeechAudio {

constexpr int sampleRate = 16000;

struct Decoded {
    std::vector<float> samples; ///< mono, 16 kHz
    double duration = 0;        ///< seconds of the file (before resampling)
};

/// Reads an audio file (WAV, FLAC, OGG... through libsndfile), mixes it to mono and converts it
/// to 16 kHz. The error text names the file's problem.
std::expected<Decoded, QString> readFile(const QString& path);

/// A reader of a 16 kHz mono file, or of one only FFmpeg reads (AAC, video containers), a piece
/// at a time (the samples those of `readFile`), for a recognition that hears a long file window
/// by window; nothing when the file is anything else (`readFile` converts it whole then).
std::optional<SpeechWindows::Reader> openMono(const QString& path);

/// Duration in seconds of an audio file from its header.
std::expected<double, QString> duration(const QString& path);

/// Linear interpolation to 16 kHz: floor(n / r) outputs with r = rate / 16000; output i is
/// (1 - f) * in[k] + f * in[min(k + 1, n - 1)] at p = i * r, k = floor(p), f = p - k.
std::vector<float> resampleLinear(const std::vector<float>& input, double rate);

/// Writes 16-bit PCM mono WAV (tests and tools).
bool writeWav(const QString& path, const std::vector<float>& samples, int rate = sampleRate);

}
