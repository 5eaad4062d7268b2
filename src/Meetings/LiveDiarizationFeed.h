#pragma once
// Live speaker labelling during a recording: each chunk is the newest (up to) 10 s of the 16 kHz
// ring buffer, placed on the recording's time line by the samples written so far, so a failed
// or late chunk never shifts later segments.

#include "Meetings/DiarizedTranscript.h"
#include "Meetings/StreamingDiarizer.h"
#include "Platform/AudioRingBuffer.h"

#include <QList>
#include <expected>
#include <optional>

namespace LiveDiarizationFeed {
inline constexpr double kChunkSeconds = 10.0;

struct Chunk {
    std::vector<float> samples;
    double startTime = 0;
};
/// The newest chunk, or none when it holds one second of audio or less.
std::optional<Chunk> newestChunk(const AudioRingBuffer& buffer);
/// Diarizes the newest chunk. Nothing (an empty list) when there is too little audio.
std::expected<QList<SpeakerSegment>, QString> process(const AudioRingBuffer& buffer, StreamingDiarizer& diarizer);
}
