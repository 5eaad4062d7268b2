#pragma once
// What the local server and the desktop entry points (D-Bus methods, command-line flags) ask
// of the app: reading a text aloud and starting or stopping a meeting recording. The state
// layer implements it; tests give their own.

#include "Meetings/MeetingProcessor.h"

#include <QString>
#include <expected>
#include <functional>
#include <optional>

class ServerCommands {
public:
    virtual ~ServerCommands() = default;

    /// Why reading aloud did not start.
    enum class SpeakRefusal { voiceModelMissing, failed };
    struct SpeakFailure {
        SpeakRefusal refusal = SpeakRefusal::failed;
        QString message; ///< for `failed`: the failure's own text
    };
    using SpeakDone = std::function<void(std::optional<SpeakFailure>)>;

    /// Starts reading `text` with the voice whose id is `voiceId` (none: the user's chosen
    /// voice); `done` runs once, with nothing when speaking has started.
    virtual void readAloud(const QString& text, const std::optional<QString>& voiceId, SpeakDone done) = 0;

    /// Starts a meeting through the meeting pipeline.
    virtual std::expected<void, MeetingProcessor::Failure> startMeeting() = 0;
    /// Stops the meeting being recorded; the stored meeting's id.
    virtual std::expected<QString, MeetingProcessor::Failure> stopMeeting() = 0;
    virtual bool isMeetingRecording() const = 0;
};
