#pragma once
// The actions that the local server, the D-Bus methods and the command-line flags share:
// read a text aloud, start a meeting recording when the user allows agents to, stop it.
// Each reports the text the caller shows, or success. Main thread only.

#include "Platform/ReadAloudLimits.h"
#include "Server/ServerCommands.h"

#include <QJsonValue>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

class AppInstanceService;
class SettingsStore;

class AgentActions {
public:

    /// The longest text read aloud at once, in UTF-16 units (some hours of speech). Longer texts
    /// are refused before anything else is done with them.
    static constexpr qsizetype maxTextLength = ReadAloudLimits::maxTextLength;

    static QString missingTextMessage() { return QStringLiteral("Missing text"); }
    static QString tooLongMessage(qsizetype length) { return ReadAloudLimits::tooLongMessage(length); }
    static QString emptyTextMessage() { return ReadAloudLimits::emptyTextMessage(); }
    static QString voiceModelMissingMessage()
    {
        return QStringLiteral("The selected voice's model isn't downloaded yet. Download it from Settings first.");
    }
    static QString recordingDisabledMessage()
    {
        return QStringLiteral("Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.");
    }
    static QString nothingRecordingMessage() { return QStringLiteral("Nothing is currently recording."); }
    /// The text shown for a failed start or stop of a meeting recording.
    static QString recordingFailureMessage(const MeetingProcessor::Failure& failure);

    /// `settings`: default the shared store.
    explicit AgentActions(ServerCommands& commands, SettingsStore* settings = nullptr);

    using Done = std::function<void(std::expected<void, QString>)>;
    /// Reads `text` (must be a text with something besides white space) with `voiceId` (none:
    /// the chosen voice); `done` runs once speaking has started, or with the refusal.
    void readTextAloud(const QJsonValue& text, const std::optional<QString>& voiceId, Done done);
    /// Starts a meeting when agent-triggered recording is on.
    std::expected<void, QString> agentStartRecording();
    /// Stops the meeting being recorded; the stored meeting's id.
    std::expected<QString, QString> agentStopRecording();

    /// Serves the D-Bus methods ReadTextAloud, StartMeetingRecording and StopMeetingRecording
    /// of `service` (and so the command-line flags forwarded to them) with these actions.
    void serve(AppInstanceService& service);

private:
    ServerCommands& m_commands;
    SettingsStore& m_settings;
};
