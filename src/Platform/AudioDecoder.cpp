#include "Platform/AudioDecoder.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/FFmpegLibrary.h"

namespace AudioDecoder {

namespace {
const FFmpeg::Api& ff() { return FFmpeg::api(); }

struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Resources()
    {
        ff().av_packet_free(&packet);
        ff().av_frame_free(&frame);
        ff().swr_free(&swr);
        ff().avcodec_free_context(&codec);
        ff().avformat_close_input(&format);
    }
};

/// Opens the file's best audio stream and its decoder: the stream's index.
std::expected<int, QString> openDecoder(Resources& res, const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    if (const int r = ff().avformat_open_input(&res.format, file.constData(), nullptr, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not open the audio file: ") + FFmpeg::errorText(r));
    if (const int r = ff().avformat_find_stream_info(res.format, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not read the audio file: ") + FFmpeg::errorText(r));
    const AVCodec* decoder = nullptr;
    const int index = ff().av_find_best_stream(res.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return std::unexpected(QStringLiteral("The file holds no audio"));
    res.codec = ff().avcodec_alloc_context3(decoder);
    ff().avcodec_parameters_to_context(res.codec, res.format->streams[index]->codecpar);
    if (const int r = ff().avcodec_open2(res.codec, decoder, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not open the audio decoder: ") + FFmpeg::errorText(r));
    if (res.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff().av_channel_layout_default(&res.codec->ch_layout, res.codec->ch_layout.nb_channels);
    return index;
}

/// The length of the stream as the container states it, in seconds (0 when it does not).
double statedSeconds(const Resources& res, int index)
{
    const AVStream* audio = res.format->streams[index];
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        return double(audio->duration) * av_q2d(audio->time_base);
    if (res.format->duration != AV_NOPTS_VALUE && res.format->duration > 0)
        return double(res.format->duration) / AV_TIME_BASE;
    return 0;
}

/// The converter from the decoder's samples to interleaved floats of `channels` at `rate`.
std::expected<void, QString> openResampler(Resources& res, int rate, int channels)
{
    AVChannelLayout outLayout;
    ff().av_channel_layout_default(&outLayout, channels);
    if (ff().swr_alloc_set_opts2(&res.swr, &outLayout, AV_SAMPLE_FMT_FLT, rate, &res.codec->ch_layout, res.codec->sample_fmt,
                            res.codec->sample_rate, 0, nullptr) < 0
        || ff().av_opt_set_double(res.swr, "rematrix_maxval", 1.0, 0) < 0 // a downmix averages, it never adds up
        || ff().swr_init(res.swr) < 0)
        return std::unexpected(QStringLiteral("Could not convert the audio"));
    return {};
}
}

std::expected<Decoded, QString> decode(const QString& path, int sampleRate, int channels)
{
    if (const QString missing = FFmpeg::load(); !missing.isEmpty())
        return std::unexpected(missing);
    Resources res;
    const auto opened = openDecoder(res, path);
    if (!opened)
        return std::unexpected(opened.error());
    const int index = *opened;
    if (channels <= 0)
        channels = std::max(1, res.codec->ch_layout.nb_channels);
    if (auto r = openResampler(res, sampleRate, channels); !r)
        return std::unexpected(r.error());

    res.frame = ff().av_frame_alloc();
    res.packet = ff().av_packet_alloc();
    Decoded out;
    out.sampleRate = sampleRate;
    out.channels = channels;
    // Room for the length the container states, and a little: grown a piece at a time, the
    // buffer of a long recording was copied into one of twice the size, held beside it.
    if (const double seconds = statedSeconds(res, index); seconds > 0 && seconds < 24 * 3600)
        out.samples.reserve((size_t(seconds * sampleRate) + size_t(sampleRate)) * size_t(channels));
    const auto convert = [&](const uint8_t** data, int count) {
        const int room = ff().swr_get_out_samples(res.swr, count);
        if (room <= 0)
            return;
        const size_t start = out.samples.size();
        out.samples.resize(start + size_t(room) * size_t(channels));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.samples.data() + start);
        const int made = ff().swr_convert(res.swr, &target, room, data, count);
        out.samples.resize(start + size_t(std::max(made, 0)) * size_t(channels));
    };
    const auto receive = [&]() -> std::expected<void, QString> {
        for (;;) {
            const int r = ff().avcodec_receive_frame(res.codec, res.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return std::unexpected(QStringLiteral("Decoding failed: ") + FFmpeg::errorText(r));
            convert(const_cast<const uint8_t**>(res.frame->extended_data), res.frame->nb_samples);
            ff().av_frame_unref(res.frame);
        }
    };
    while (ff().av_read_frame(res.format, res.packet) >= 0) {
        if (res.packet->stream_index == index) {
            if (ff().avcodec_send_packet(res.codec, res.packet) >= 0) {
                if (auto r = receive(); !r) {
                    ff().av_packet_unref(res.packet);
                    return std::unexpected(r.error());
                }
            }
        }
        ff().av_packet_unref(res.packet);
    }
    ff().avcodec_send_packet(res.codec, nullptr);
    if (auto r = receive(); !r)
        return std::unexpected(r.error());
    convert(nullptr, 0); // what the resampler still holds
    return out;
}

}

// ---- Stream ------------------------------------------------------------------------------------

namespace AudioDecoder {

struct Stream::Impl {
    Resources res;
    int index = -1;
    AVRational timeBase{1, 1};
    int rate = 0;
    int channels = 0;
    double duration = 0;
    std::vector<float> pending; ///< converted frames not read yet (interleaved)
    size_t pendingAt = 0;       ///< samples of `pending` already read
    bool flushing = false;      ///< the file is read to its end; the decoder is being drained
    bool ended = false;         ///< nothing more comes
    QString error;              ///< the decoding error that ended it early
    bool seeking = false;       ///< the next frame decides how much to drop before `target`
    double target = 0;
    qint64 dropFrames = 0;

    void convert(const uint8_t** data, int count)
    {
        const int room = ff().swr_get_out_samples(res.swr, count);
        if (room <= 0)
            return;
        std::vector<float> converted(size_t(room) * size_t(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
        const int made = std::max(ff().swr_convert(res.swr, &out, room, data, count), 0);
        size_t from = 0;
        if (dropFrames > 0) {
            const qint64 dropped = std::min<qint64>(dropFrames, made);
            dropFrames -= dropped;
            from = size_t(dropped);
        }
        if (pendingAt >= pending.size()) {
            pending.clear();
            pendingAt = 0;
        }
        pending.insert(pending.end(), converted.begin() + std::ptrdiff_t(from * size_t(channels)),
                       converted.begin() + std::ptrdiff_t(size_t(made) * size_t(channels)));
    }

    /// Decodes until there is something to read or the file has ended.
    void fill()
    {
        while (pendingAt >= pending.size() && !ended) {
            const int r = ff().avcodec_receive_frame(res.codec, res.frame);
            if (r == 0) {
                if (seeking) {
                    seeking = false;
                    const int64_t pts = res.frame->best_effort_timestamp;
                    if (pts != AV_NOPTS_VALUE) {
                        const double start = double(pts) * av_q2d(timeBase);
                        dropFrames = std::max<qint64>(0, qint64(std::llround((target - start) * rate)));
                    }
                }
                convert(const_cast<const uint8_t**>(res.frame->extended_data), res.frame->nb_samples);
                ff().av_frame_unref(res.frame);
                continue;
            }
            if (r == AVERROR_EOF || (r < 0 && r != AVERROR(EAGAIN))) {
                convert(nullptr, 0); // what the resampler still holds
                if (r != AVERROR_EOF)
                    error = QStringLiteral("Decoding failed: ") + FFmpeg::errorText(r);
                ended = true;
                break;
            }
            if (flushing) {
                ended = true;
                break;
            }
            // The decoder wants more input.
            for (;;) {
                if (ff().av_read_frame(res.format, res.packet) < 0) {
                    ff().avcodec_send_packet(res.codec, nullptr);
                    flushing = true;
                    break;
                }
                const bool ours = res.packet->stream_index == index;
                if (ours)
                    ff().avcodec_send_packet(res.codec, res.packet);
                ff().av_packet_unref(res.packet);
                if (ours)
                    break;
            }
        }
    }
};

Stream::Stream() : d(std::make_unique<Impl>()) {}
Stream::~Stream() = default;

std::expected<std::unique_ptr<Stream>, QString> Stream::open(const QString& path, int sampleRate, int channels)
{
    if (const QString missing = FFmpeg::load(); !missing.isEmpty())
        return std::unexpected(missing);
    std::unique_ptr<Stream> stream(new Stream());
    Impl& s = *stream->d;
    Resources& res = s.res;
    const auto opened = openDecoder(res, path);
    if (!opened)
        return std::unexpected(opened.error());
    s.index = *opened;
    const AVStream* audio = res.format->streams[s.index];
    s.timeBase = audio->time_base;
    s.rate = sampleRate > 0 ? sampleRate : res.codec->sample_rate;
    s.channels = channels > 0 ? channels : std::max(1, res.codec->ch_layout.nb_channels);
    if (s.rate <= 0)
        return std::unexpected(QStringLiteral("The file states no sample rate"));
    if (auto r = openResampler(res, s.rate, s.channels); !r)
        return std::unexpected(r.error());
    res.frame = ff().av_frame_alloc();
    res.packet = ff().av_packet_alloc();
    s.duration = statedSeconds(res, s.index);
    return stream;
}

int Stream::sampleRate() const { return d->rate; }
QString Stream::error() const { return d->error; }
int Stream::channels() const { return d->channels; }
double Stream::durationSeconds() const { return d->duration; }

size_t Stream::read(float* out, size_t frames)
{
    size_t done = 0;
    const size_t channels = size_t(d->channels);
    while (done < frames) {
        d->fill();
        const size_t available = (d->pending.size() - d->pendingAt) / channels;
        if (available == 0)
            break;
        const size_t take = std::min(available, frames - done);
        std::copy_n(d->pending.begin() + std::ptrdiff_t(d->pendingAt), take * channels, out + done * channels);
        d->pendingAt += take * channels;
        done += take;
    }
    return done;
}

bool Stream::seek(double seconds)
{
    seconds = std::max(0.0, seconds);
    const int64_t ts = int64_t(seconds / av_q2d(d->timeBase));
    if (ff().av_seek_frame(d->res.format, d->index, ts, AVSEEK_FLAG_BACKWARD) < 0
        && ff().av_seek_frame(d->res.format, d->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    ff().avcodec_flush_buffers(d->res.codec);
    ff().swr_close(d->res.swr);
    ff().swr_init(d->res.swr);
    d->pending.clear();
    d->pendingAt = 0;
    d->flushing = false;
    d->ended = false;
    d->error.clear();
    d->seeking = true;
    d->target = seconds;
    d->dropFrames = 0;
    return true;
}

}
