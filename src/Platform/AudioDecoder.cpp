#include "Platform/AudioDecoder.h"

#include <QFile>
#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace AudioDecoder {

namespace {
QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Resources()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};
}

std::expected<Decoded, QString> decode(const QString& path, int sampleRate, int channels)
{
    Resources res;
    const QByteArray file = QFile::encodeName(path);
    if (const int r = avformat_open_input(&res.format, file.constData(), nullptr, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not open the audio file: ") + averror(r));
    if (const int r = avformat_find_stream_info(res.format, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not read the audio file: ") + averror(r));
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(res.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return std::unexpected(QStringLiteral("The file holds no audio"));
    res.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(res.codec, res.format->streams[index]->codecpar);
    if (const int r = avcodec_open2(res.codec, decoder, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not open the audio decoder: ") + averror(r));

    if (res.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&res.codec->ch_layout, res.codec->ch_layout.nb_channels);
    if (channels <= 0)
        channels = std::max(1, res.codec->ch_layout.nb_channels);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    if (swr_alloc_set_opts2(&res.swr, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate, &res.codec->ch_layout, res.codec->sample_fmt,
                            res.codec->sample_rate, 0, nullptr) < 0
        || av_opt_set_double(res.swr, "rematrix_maxval", 1.0, 0) < 0 // a downmix averages, it never adds up
        || swr_init(res.swr) < 0)
        return std::unexpected(QStringLiteral("Could not convert the audio"));

    res.frame = av_frame_alloc();
    res.packet = av_packet_alloc();
    Decoded out;
    out.sampleRate = sampleRate;
    out.channels = channels;
    const auto convert = [&](const uint8_t** data, int count) {
        const int room = swr_get_out_samples(res.swr, count);
        if (room <= 0)
            return;
        const size_t start = out.samples.size();
        out.samples.resize(start + size_t(room) * size_t(channels));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.samples.data() + start);
        const int made = swr_convert(res.swr, &target, room, data, count);
        out.samples.resize(start + size_t(std::max(made, 0)) * size_t(channels));
    };
    const auto receive = [&]() -> std::expected<void, QString> {
        for (;;) {
            const int r = avcodec_receive_frame(res.codec, res.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return std::unexpected(QStringLiteral("Decoding failed: ") + averror(r));
            convert(const_cast<const uint8_t**>(res.frame->extended_data), res.frame->nb_samples);
            av_frame_unref(res.frame);
        }
    };
    while (av_read_frame(res.format, res.packet) >= 0) {
        if (res.packet->stream_index == index) {
            if (avcodec_send_packet(res.codec, res.packet) >= 0) {
                if (auto r = receive(); !r) {
                    av_packet_unref(res.packet);
                    return std::unexpected(r.error());
                }
            }
        }
        av_packet_unref(res.packet);
    }
    avcodec_send_packet(res.codec, nullptr);
    if (auto r = receive(); !r)
        return std::unexpected(r.error());
    convert(nullptr, 0); // what the resampler still holds
    return out;
}

}
