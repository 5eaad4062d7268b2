#include "Platform/MediaProbe.h"

#include <QFile>

#include "Platform/FFmpegLibrary.h"

namespace {
const FFmpeg::Api& ff() { return FFmpeg::api(); }
}

std::expected<MediaProbe::Info, QString> MediaProbe::probe(const QString& path)
{
    if (const QString missing = FFmpeg::load(); !missing.isEmpty())
        return std::unexpected(missing);
    AVFormatContext* format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (const int r = ff().avformat_open_input(&format, file.constData(), nullptr, nullptr); r < 0)
        return std::unexpected(QStringLiteral("The file could not be opened: ") + FFmpeg::errorText(r));
    struct Closer {
        AVFormatContext*& f;
        ~Closer() { ff().avformat_close_input(&f); }
    } closer{format};
    if (const int r = ff().avformat_find_stream_info(format, nullptr); r < 0)
        return std::unexpected(QStringLiteral("The file could not be read: ") + FFmpeg::errorText(r));
    Info info;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        info.duration = double(format->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (info.duration <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            info.duration = std::max(info.duration, double(stream->duration) * av_q2d(stream->time_base));
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        info.audioStreams.append({stream->codecpar->sample_rate, stream->codecpar->ch_layout.nb_channels,
                                  stream->codecpar->bits_per_raw_sample});
    }
    if (format->nb_streams == 0)
        return std::unexpected(QStringLiteral("The file holds no media streams"));
    return info;
}
