#include "Dictation/SpeechAudio.h"

#include <cmath>
#include <samplerate.h>
#include <sndfile.h>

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
    SF_INFO info{};
    SndFile f;
    f.file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f.file)
        return std::unexpected(QStringLiteral("Cannot read audio file %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
    if (info.channels <= 0 || info.samplerate <= 0)
        return std::unexpected(QStringLiteral("Audio file %1 has no audio channels").arg(path));
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(f.file, interleaved.data(), info.frames);
    if (read < 0)
        return std::unexpected(QStringLiteral("Cannot decode audio file %1").arg(path));
    std::vector<float> mono(static_cast<size_t>(read));
    for (sf_count_t i = 0; i < read; ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[size_t(i) * size_t(info.channels) + size_t(c)];
        mono[size_t(i)] = sum / float(info.channels);
    }
    Decoded out;
    out.duration = double(read) / double(info.samplerate);
    if (info.samplerate == sampleRate || mono.empty()) {
        out.samples = std::move(mono);
        return out;
    }
    const double ratio = double(sampleRate) / double(info.samplerate);
    out.samples.resize(size_t(std::ceil(double(mono.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = long(mono.size());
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
    if (input.empty() || rate <= 0)
        return input;
    const double r = rate / double(sampleRate);
    const size_t n = input.size();
    const size_t outCount = size_t(std::floor(double(n) / r));
    std::vector<float> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const double p = double(i) * r;
        const size_t k = size_t(std::floor(p));
        const double frac = p - double(k);
        const float a = input[std::min(k, n - 1)];
        const float b = input[std::min(k + 1, n - 1)];
        out[i] = float((1.0 - frac) * a + frac * b);
    }
    return out;
}

bool writeWav(const QString& path, const std::vector<float>& samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndFile f;
    f.file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f.file)
        return false;
    return sf_writef_float(f.file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
}

}
