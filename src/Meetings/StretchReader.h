#pragma once
// A recording's audio as 16 kHz mono (the channels averaged) read a stretch at a time, for
// hearing speaker segments one by one: the very samples a whole decoding gives, read forward
// through the file, so an hour's meeting is never held whole. The last half minute read is
// kept, so a stretch that overlaps the one before it costs nothing more; one that starts
// further back reads the file again from its start (a seek would land between the encoder's
// frames and give other samples). One thread at a time.

#include <QString>
#include <cstddef>
#include <expected>
#include <memory>
#include <stop_token>
#include <vector>

namespace AudioDecoder {
class Stream;
}

class StretchReader {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr size_t kKeptSamples = size_t(kSampleRate) * 30; ///< read again without going back to the start

    /// Opens the recording and reads its first block: an unreadable file, or one without a
    /// single sample, fails here.
    static std::expected<std::unique_ptr<StretchReader>, QString> open(const QString& path);
    ~StretchReader();
    StretchReader(const StretchReader&) = delete;
    StretchReader& operator=(const StretchReader&) = delete;

    /// Samples [from, to) of the recording; fewer where the recording ends first (none when it
    /// ends before `from`). A decoding error on the way fails it (the recording is not taken to
    /// end there), and so does a stop.
    std::expected<std::vector<float>, QString> read(size_t from, size_t to, std::stop_token stop = {});
    /// What `open` says of a recording without a single sample.
    static QString noAudioText() { return QStringLiteral("No audio file available for processing"); }

    /// The recording's length in seconds: as its container states it, else counted in blocks.
    static std::expected<double, QString> durationSeconds(const QString& path);

private:
    explicit StretchReader(QString path);
    std::expected<void, QString> start();
    /// Takes up to `count` more samples from the file onto the kept ones; how many came.
    std::expected<size_t, QString> take(size_t count);
    /// Lets go of kept samples beyond the last `kKeptSamples` (a few at a time, not per block).
    void trim();

    QString m_path;
    std::unique_ptr<AudioDecoder::Stream> m_stream;
    size_t m_position = 0;       ///< samples taken from the file
    std::vector<float> m_kept;   ///< the last samples taken, ending at `m_position`
    bool m_ended = false;        ///< the file has given its last sample
    QString m_error;             ///< the decoding error it ended with
};
