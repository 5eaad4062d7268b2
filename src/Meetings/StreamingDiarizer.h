#pragma once
// What the meeting recorder needs of a streaming speaker diarizer: the diarization engine
// implements it. Called on the main thread only.

#include "Meetings/DiarizedTranscript.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <vector>

class StreamingDiarizer {
public:
    virtual ~StreamingDiarizer() = default;
    virtual bool isStreamingLoaded() const = 0;
    /// Loads the streaming model; `done` runs on the main thread with the outcome.
    virtual void loadStreamingModel(std::function<void(std::expected<void, QString>)> done) = 0;
    /// Forgets the speakers and ids of the previous recording.
    virtual void resetStreamingState() = 0;
    /// Diarizes 16 kHz mono samples that start `startTime` seconds into the recording; the
    /// segments' times count from the start of the recording.
    virtual std::expected<QList<SpeakerSegment>, QString> processStreamingChunk(const std::vector<float>& samples, double startTime) = 0;
};
