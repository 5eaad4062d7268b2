#pragma once
// Decodes a whole audio file of any format FFmpeg reads (m4a/AAC, mp3, wav, flac, ...) into
// interleaved float samples at a chosen rate and channel count. A downmix averages the
// channels (stereo to mono is (L + R) / 2), so it never clips.

#include <QString>
#include <expected>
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
}
