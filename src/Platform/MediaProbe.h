#pragma once
// What a media file holds, read from its container through FFmpeg: its duration and its audio
// streams' formats. Nothing is decoded.

#include <QList>
#include <QString>
#include <expected>

namespace MediaProbe {
struct AudioStream {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0; ///< 0 when the codec does not say (compressed formats)
};
struct Info {
    double duration = 0; ///< seconds; the container's, else the longest stream's
    QList<AudioStream> audioStreams;
};
/// The file's duration and audio streams, or why it cannot be read.
std::expected<Info, QString> probe(const QString& path);
}
