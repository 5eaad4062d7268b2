#include "Dictation/SpeechAudio.h"

#include <cmath>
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

std::expected<Decoded, QString> readFile(const QString& path)
{
    auto audio = AudioFile::readMono(path);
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
