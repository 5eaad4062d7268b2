#include "Platform/AudioFile.h"

#include "Platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>

#include <sndfile.h>

namespace AudioFile {

std::vector<float> resample(const std::vector<float>& input, double fromRate, double toRate)
{
    if (fromRate == toRate || input.empty())
        return input;
    const double ratio = fromRate / toRate;
    const size_t outCount = size_t(double(input.size()) / ratio);
    std::vector<float> out(outCount);
    const size_t last = input.size() - 1;
    for (size_t i = 0; i < outCount; ++i) {
        const double position = ratio * double(i);
        const size_t k = std::min(size_t(position), last);
        const size_t next = std::min(k + 1, last);
        const float f = float(position - double(k));
        out[i] = input[k] * (1.0f - f) + input[next] * f;
    }
    return out;
}

qint16 toPcm16(float sample)
{
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return qint16(std::trunc(clamped * 32767.0f));
}

std::expected<qint64, QString> writePcm16Wav(const QString& path, const std::vector<float>& samples, int sampleRate, int channels)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(int(44 + dataBytes));
    auto u32 = [&](quint32 v) { const quint32 le = qToLittleEndian(v); bytes.append(reinterpret_cast<const char*>(&le), 4); };
    auto u16 = [&](quint16 v) { const quint16 le = qToLittleEndian(v); bytes.append(reinterpret_cast<const char*>(&le), 2); };
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(sampleRate));
    u32(quint32(sampleRate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    for (float s : samples) {
        const qint16 v = qToLittleEndian(toPcm16(s));
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    // Recordings are the user's voice: readable by the user only.
    if (auto written = PrivateFile::write(path, bytes); !written)
        return std::unexpected(written.error());
    return qint64(dataBytes);
}

std::expected<Audio, QString> readMono(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::unexpected(QStringLiteral("Could not read the audio file %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
    std::vector<float> interleaved(size_t(info.frames) * size_t(std::max(1, info.channels)));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.samples.resize(size_t(std::max<sf_count_t>(read, 0)));
    const int ch = std::max(1, info.channels);
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < ch; ++c)
            sum += interleaved[i * size_t(ch) + size_t(c)];
        audio.samples[i] = sum / float(ch);
    }
    return audio;
}

}
