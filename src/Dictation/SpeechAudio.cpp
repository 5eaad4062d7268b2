#include "Dictation/SpeechAudio.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <samplerate.h>
#include <sndfile.h>

#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"

namespace SpeechAudio {

namespace {
struct SndFile {
    SNDFILE* file = nullptr;
    ~SndFile() { if (file) sf_close(file); }
};
}

std::expected<double, QString> duration(const QString& path)
{
    SF_INFO info{};
    SndFile f;
    f.file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f.file)
        return std::unexpected(QStringLiteral("Cannot read audio file %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.samplerate <= 0)
        return std::unexpected(QStringLiteral("Audio file %1 has no sample rate").arg(path));
    return double(info.frames) / double(info.samplerate);
}

namespace {
// A mono file read straight into its samples: the general reader reads every file as
// interleaved frames first and averages them into a second buffer, a copy and a pass over the
// whole recording that a mono file (what dictation and most recordings are) does not need.
// Anything else, or a file libsndfile cannot open, goes to that reader.
std::expected<AudioFile::Audio, QString> readSamples(const QString& path)
{
    SF_INFO info{};
    SndFile f;
    f.file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f.file || info.channels != 1)
        return AudioFile::readMono(path);
    AudioFile::Audio audio;
    audio.sampleRate = info.samplerate;
    audio.samples.resize(size_t(std::max<sf_count_t>(info.frames, 0)));
    const sf_count_t read = sf_readf_float(f.file, audio.samples.data(), sf_count_t(audio.samples.size()));
    audio.samples.resize(size_t(std::max<sf_count_t>(read, 0)));
    return audio;
}
}

std::optional<SpeechWindows::Reader> openMono(const QString& path)
{
    SF_INFO info{};
    auto f = std::make_shared<SndFile>();
    f->file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f->file) {
        // What libsndfile cannot read (AAC in M4A, video containers) FFmpeg decodes a block at a
        // time, to the samples `readFile` would decode whole.
        auto opened = AudioDecoder::Stream::open(path, sampleRate, 1);
        if (!opened)
            return std::nullopt;
        std::shared_ptr<AudioDecoder::Stream> stream(std::move(*opened));
        return [stream](std::vector<float>& into, size_t count) -> std::expected<size_t, QString> {
            const size_t had = into.size();
            into.resize(had + count);
            const size_t read = stream->read(into.data() + had, count);
            into.resize(had + read);
            if (read < count && !stream->error().isEmpty())
                return std::unexpected(stream->error());
            return read;
        };
    }
    if (info.channels != 1 || info.samplerate != sampleRate)
        return std::nullopt;
    return [f, path](std::vector<float>& into, size_t count) -> std::expected<size_t, QString> {
        const size_t had = into.size();
        into.resize(had + count);
        const sf_count_t read = sf_readf_float(f->file, into.data() + had, sf_count_t(count));
        into.resize(had + size_t(std::max<sf_count_t>(read, 0)));
        if (read < sf_count_t(count) && sf_error(f->file) != SF_ERR_NO_ERROR)
            return std::unexpected(QStringLiteral("Cannot read audio file %1: %2").arg(path, QString::fromUtf8(sf_strerror(f->file))));
        return size_t(std::max<sf_count_t>(read, 0));
    };
}

std::expected<Decoded, QString> readFile(const QString& path)
{
    auto audio = readSamples(path);
    if (!audio) {
        // What libsndfile cannot read (AAC, MP3 in MPEG-4, video containers) FFmpeg may.
        auto decoded = AudioDecoder::decode(path, sampleRate, 1);
        if (!decoded)
            return std::unexpected(audio.error());
        Decoded out;
        out.duration = decoded->seconds();
        out.samples = std::move(decoded->samples);
        return out;
    }
    Decoded out;
    out.duration = audio->durationSeconds();
    if (std::lround(audio->sampleRate) == sampleRate || audio->samples.empty()) {
        out.samples = std::move(audio->samples);
        return out;
    }
    // Recordings at other rates go through a band-limited converter (the linear one aliases).
    const double ratio = double(sampleRate) / audio->sampleRate;
    out.samples.resize(size_t(std::ceil(double(audio->samples.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = audio->samples.data();
    data.input_frames = long(audio->samples.size());
    data.data_out = out.samples.data();
    data.output_frames = long(out.samples.size());
    data.src_ratio = ratio;
    if (int err = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1); err != 0)
        return std::unexpected(QStringLiteral("Cannot resample %1: %2").arg(path, QString::fromUtf8(src_strerror(err))));
    out.samples.resize(size_t(data.output_frames_gen));
    return out;
}

std::vector<float> resampleLinear(const std::vector<float>& input, double rate)
{
    return AudioFile::resample(input, rate, double(sampleRate));
}

bool writeWav(const QString& path, const std::vector<float>& samples, int rate)
{
    return AudioFile::writePcm16Wav(path, samples, rate).has_value();
}

}
