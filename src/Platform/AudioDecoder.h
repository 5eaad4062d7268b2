#pragma once
// Decodes an audio file of any format FFmpeg reads (m4a/AAC, mp3, wav, flac, ...) into
// interleaved float samples at a chosen rate and channel count: whole (`decode`), or piece by
// piece from any position (`Stream`, for players). A downmix averages the channels (stereo to
// mono is (L + R) / 2), so it never clips.

#include <QString>
#include <expected>
#include <memory>
#include <vector>

namespace AudioDecoder {
struct Decoded {
    std::vector<float> samples; ///< interleaved
    int sampleRate = 0;
    int channels = 0;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};
/// `channels` 0 keeps the file's own channels.
std::expected<Decoded, QString> decode(const QString& path, int sampleRate, int channels);

/// A file read in order from a chosen position. One thread at a time.
class Stream {
public:
    /// `sampleRate` 0 keeps the file's own rate, `channels` 0 its own channels.
    static std::expected<std::unique_ptr<Stream>, QString> open(const QString& path, int sampleRate, int channels);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int sampleRate() const;
    int channels() const;
    /// The file's length as its container states it (0 when unknown).
    double durationSeconds() const;
    /// Up to `frames` interleaved frames into `out`; fewer only at the end (0 there).
    size_t read(float* out, size_t frames);
    /// Why the stream ended before the file's end (a decoding error); empty otherwise.
    QString error() const;
    /// Continues from `seconds` (clamped to the start); the next read begins there.
    bool seek(double seconds);

private:
    Stream();
    struct Impl;
    std::unique_ptr<Impl> d;
};
}
