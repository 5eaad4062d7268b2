#include "Platform/AacFileWriter.h"

#include "Platform/PrivateFile.h"

#include <QFile>
#include <vector>

#include "Platform/FFmpegLibrary.h"

namespace {
const FFmpeg::Api& ff() { return FFmpeg::api(); }
}

struct AacFileWriter::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 2;
    int sampleRate = 48000;
    qint64 nextPts = 0;
    qint64 framesIn = 0;
    bool headerWritten = false;
    bool finished = false;
    std::vector<std::vector<float>> planes;

    ~Impl()
    {
        ff().av_packet_free(&packet);
        ff().av_frame_free(&frame);
        if (fifo)
            ff().av_audio_fifo_free(fifo);
        ff().avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                ff().avio_closep(&format->pb);
            ff().avformat_free_context(format);
        }
    }

    std::expected<void, QString> drainPackets()
    {
        for (;;) {
            const int r = ff().avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return std::unexpected(QStringLiteral("AAC encoding failed: ") + FFmpeg::errorText(r));
            ff().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = ff().av_interleaved_write_frame(format, packet);
            ff().av_packet_unref(packet);
            if (w < 0)
                return std::unexpected(QStringLiteral("Writing the audio file failed: ") + FFmpeg::errorText(w));
        }
    }

    std::expected<void, QString> encode(int count)
    {
        frame->nb_samples = count;
        if (const int r = ff().av_frame_make_writable(frame); r < 0)
            return std::unexpected(FFmpeg::errorText(r));
        if (ff().av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) < count)
            return std::unexpected(QStringLiteral("Audio buffer underrun"));
        frame->pts = nextPts;
        nextPts += count;
        if (const int r = ff().avcodec_send_frame(codec, frame); r < 0)
            return std::unexpected(QStringLiteral("AAC encoding failed: ") + FFmpeg::errorText(r));
        return drainPackets();
    }
};

AacFileWriter::AacFileWriter() : d(std::make_unique<Impl>()) {}

AacFileWriter::~AacFileWriter()
{
    if (d && d->headerWritten && !d->finished)
        finish();
}

std::expected<std::unique_ptr<AacFileWriter>, QString> AacFileWriter::create(const QString& path, int sampleRate, int channels, int bitRate)
{
    if (const QString missing = FFmpeg::load(); !missing.isEmpty())
        return std::unexpected(missing);
    ff().av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are not for the console
    std::unique_ptr<AacFileWriter> w(new AacFileWriter());
    Impl& d = *w->d;
    d.channels = channels;
    d.sampleRate = sampleRate;
    {
        // Made first so that the recording is private from its first byte.
        if (auto prepared = PrivateFile::prepare(path); !prepared)
            return std::unexpected(prepared.error());
    }
    const QByteArray file = QFile::encodeName(path);
    if (ff().avformat_alloc_output_context2(&d.format, nullptr, "ipod", file.constData()) < 0 || !d.format)
        return std::unexpected(QStringLiteral("The MPEG-4 audio format is not available"));
    const AVCodec* encoder = ff().avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder)
        return std::unexpected(QStringLiteral("The AAC encoder is not available"));
    d.stream = ff().avformat_new_stream(d.format, nullptr);
    d.codec = ff().avcodec_alloc_context3(encoder);
    if (!d.stream || !d.codec)
        return std::unexpected(QStringLiteral("Out of memory"));
    d.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    d.codec->sample_rate = sampleRate;
    ff().av_channel_layout_default(&d.codec->ch_layout, channels);
    d.codec->bit_rate = bitRate;
    d.codec->time_base = AVRational{1, sampleRate};
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER)
        d.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = ff().avcodec_open2(d.codec, encoder, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not open the AAC encoder: ") + FFmpeg::errorText(r));
    d.stream->time_base = d.codec->time_base;
    if (const int r = ff().avcodec_parameters_from_context(d.stream->codecpar, d.codec); r < 0)
        return std::unexpected(FFmpeg::errorText(r));
    if (const int r = ff().avio_open(&d.format->pb, file.constData(), AVIO_FLAG_WRITE); r < 0)
        return std::unexpected(QStringLiteral("Could not open %1: %2").arg(path, FFmpeg::errorText(r)));
    if (const int r = ff().avformat_write_header(d.format, nullptr); r < 0)
        return std::unexpected(QStringLiteral("Could not start %1: %2").arg(path, FFmpeg::errorText(r)));
    d.headerWritten = true;
    d.fifo = ff().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, d.codec->frame_size * 4);
    d.frame = ff().av_frame_alloc();
    d.packet = ff().av_packet_alloc();
    if (!d.fifo || !d.frame || !d.packet)
        return std::unexpected(QStringLiteral("Out of memory"));
    d.frame->format = AV_SAMPLE_FMT_FLTP;
    d.frame->sample_rate = sampleRate;
    ff().av_channel_layout_copy(&d.frame->ch_layout, &d.codec->ch_layout);
    d.frame->nb_samples = d.codec->frame_size;
    if (const int r = ff().av_frame_get_buffer(d.frame, 0); r < 0)
        return std::unexpected(FFmpeg::errorText(r));
    d.planes.assign(size_t(channels), {});
    return w;
}

std::expected<void, QString> AacFileWriter::write(const float* interleaved, size_t frames)
{
    if (d->finished)
        return std::unexpected(QStringLiteral("The audio file is already finished"));
    if (frames == 0)
        return {};
    std::vector<void*> pointers(size_t(d->channels));
    for (int c = 0; c < d->channels; ++c) {
        auto& plane = d->planes[size_t(c)];
        plane.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            plane[i] = interleaved[i * size_t(d->channels) + size_t(c)];
        pointers[size_t(c)] = plane.data();
    }
    if (ff().av_audio_fifo_write(d->fifo, pointers.data(), int(frames)) < int(frames))
        return std::unexpected(QStringLiteral("Out of memory"));
    d->framesIn += qint64(frames);
    while (ff().av_audio_fifo_size(d->fifo) >= d->codec->frame_size) {
        if (auto r = d->encode(d->codec->frame_size); !r)
            return r;
    }
    return {};
}

std::expected<void, QString> AacFileWriter::finish()
{
    if (d->finished)
        return {};
    d->finished = true;
    if (const int left = ff().av_audio_fifo_size(d->fifo); left > 0) {
        if (auto r = d->encode(left); !r)
            return r;
    }
    ff().avcodec_send_frame(d->codec, nullptr);
    if (auto r = d->drainPackets(); !r)
        return r;
    if (const int r = ff().av_write_trailer(d->format); r < 0)
        return std::unexpected(QStringLiteral("Could not finish the audio file: ") + FFmpeg::errorText(r));
    ff().avio_closep(&d->format->pb);
    return {};
}

qint64 AacFileWriter::framesWritten() const
{
    return d->framesIn;
}
