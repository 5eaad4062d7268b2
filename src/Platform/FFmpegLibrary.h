#pragma once
// FFmpeg's libraries, opened the first time a media file is read or written instead of when a
// process starts: with what they pull in they are about 130 shared libraries, whose loading and
// symbol binding added some 30 ms to the start of the app (and of every process that links the
// platform layer), most of which never touches a media file. Included only by the platform's
// media files (AudioDecoder, MediaProbe, AacFileWriter).

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// The functions we call, with the library each lives in.
#define QUORVEL_FFMPEG_FUNCTIONS(X)                                                                          \
    X(util, av_audio_fifo_alloc) X(util, av_audio_fifo_free) X(util, av_audio_fifo_read)                    \
    X(util, av_audio_fifo_size) X(util, av_audio_fifo_write) X(util, av_channel_layout_copy)                \
    X(util, av_channel_layout_default) X(util, av_frame_alloc) X(util, av_frame_free)                       \
    X(util, av_frame_get_buffer) X(util, av_frame_make_writable) X(util, av_frame_unref)                    \
    X(util, av_log_set_level) X(util, av_opt_set_double) X(util, av_strerror)                               \
    X(codec, av_packet_alloc) X(codec, av_packet_free) X(codec, av_packet_rescale_ts)                       \
    X(codec, av_packet_unref) X(codec, avcodec_alloc_context3) X(codec, avcodec_find_encoder)               \
    X(codec, avcodec_flush_buffers) X(codec, avcodec_free_context) X(codec, avcodec_open2)                  \
    X(codec, avcodec_parameters_from_context) X(codec, avcodec_parameters_to_context)                       \
    X(codec, avcodec_receive_frame) X(codec, avcodec_receive_packet) X(codec, avcodec_send_frame)           \
    X(codec, avcodec_send_packet)                                                                           \
    X(format, av_find_best_stream) X(format, av_interleaved_write_frame) X(format, av_read_frame)           \
    X(format, av_seek_frame) X(format, av_write_trailer) X(format, avformat_alloc_output_context2)          \
    X(format, avformat_close_input) X(format, avformat_find_stream_info) X(format, avformat_free_context)    \
    X(format, avformat_new_stream) X(format, avformat_open_input) X(format, avformat_write_header)           \
    X(format, avio_closep) X(format, avio_open)                                                             \
    X(resample, swr_alloc_set_opts2) X(resample, swr_close) X(resample, swr_convert) X(resample, swr_free)  \
    X(resample, swr_get_out_samples) X(resample, swr_init)

namespace FFmpeg {
struct Api {
#define QUORVEL_FFMPEG_MEMBER(lib, name) decltype(&::name) name = nullptr;
    QUORVEL_FFMPEG_FUNCTIONS(QUORVEL_FFMPEG_MEMBER)
#undef QUORVEL_FFMPEG_MEMBER
};

/// Opens the libraries (thread-safe) unless they are open; the empty text when they are there,
/// else a text for the user naming what is missing and the package to install.
QString load();
/// The functions; only after load() returned the empty text.
const Api& api();
/// FFmpeg's text for an error code (a negative return value).
QString errorText(int code);
}
