#include "Meetings/LiveDiarizationFeed.h"

#include <algorithm>

namespace LiveDiarizationFeed {

std::optional<Chunk> newestChunk(const AudioRingBuffer& buffer)
{
    const size_t wanted = std::min(size_t(buffer.sampleRate() * kChunkSeconds), buffer.capacity());
    unsigned long long total = 0;
    Chunk chunk;
    chunk.samples = buffer.readLast(wanted, total);
    if (chunk.samples.size() <= size_t(buffer.sampleRate()))
        return std::nullopt;
    chunk.startTime = double(total - chunk.samples.size()) / buffer.sampleRate();
    return chunk;
}

std::expected<QList<SpeakerSegment>, QString> process(const AudioRingBuffer& buffer, StreamingDiarizer& diarizer)
{
    const auto chunk = newestChunk(buffer);
    if (!chunk)
        return QList<SpeakerSegment>();
    return diarizer.processStreamingChunk(chunk->samples, chunk->startTime);
}

}
