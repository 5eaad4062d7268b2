#include "Server/AgentActions.h"

#include "Base/DebugConsole.h"
#include "Platform/AppInstanceService.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"

namespace {
void log(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("WebSocket"));
}
}

QString AgentActions::recordingFailureMessage(const MeetingProcessor::Failure& failure)
{
    if (const auto* error = std::get_if<MeetingRecorder::Error>(&failure)) {
        switch (*error) {
        case MeetingRecorder::Error::alreadyRecording: return QStringLiteral("A recording is already in progress.");
        case MeetingRecorder::Error::noScreenRecordingPermission:
            return QStringLiteral("Screen Recording permission is required. Grant it in the desktop's settings, then try again.");
        case MeetingRecorder::Error::noMicrophonePermission:
            return QStringLiteral("Microphone permission is required. Grant it in the desktop's settings, then try again.");
        default: break;
        }
    }
    if (const auto* error = std::get_if<MeetingProcessor::ProcessorError>(&failure);
        error && *error == MeetingProcessor::ProcessorError::noActiveMeeting)
        return nothingRecordingMessage();
    return MeetingProcessor::description(failure);
}

AgentActions::AgentActions(ServerCommands& commands, SettingsStore* settings)
    : m_commands(commands), m_settings(settings ? *settings : SettingsStore::shared())
{
}

void AgentActions::readTextAloud(const QJsonValue& text, const std::optional<QString>& voiceId, Done done)
{
    if (!text.isString()) {
        done(std::unexpected(missingTextMessage()));
        return;
    }
    if (const qsizetype length = text.toString().size(); length > maxTextLength) {
        done(std::unexpected(tooLongMessage(length)));
        return;
    }
    const QString trimmed = text.toString().trimmed();
    if (trimmed.isEmpty()) {
        done(std::unexpected(emptyTextMessage()));
        return;
    }
    m_commands.readAloud(trimmed, voiceId, [done](std::optional<ServerCommands::SpeakFailure> failure) {
        if (!failure) {
            done({});
            return;
        }
        done(std::unexpected(failure->refusal == ServerCommands::SpeakRefusal::voiceModelMissing ? voiceModelMissingMessage()
                                                                                                 : failure->message));
    });
}

std::expected<void, QString> AgentActions::agentStartRecording()
{
    if (!m_settings.value(Settings::agentRecordingEnabled)) {
        log(QStringLiteral("Agent recording refused: agent-triggered recording is off"), DebugConsole::LogLevel::warning);
        return std::unexpected(recordingDisabledMessage());
    }
    if (m_commands.isMeetingRecording())
        return std::unexpected(recordingFailureMessage(MeetingRecorder::Error::alreadyRecording));
    const auto started = m_commands.startMeeting();
    if (!started)
        return std::unexpected(recordingFailureMessage(started.error()));
    return {};
}

std::expected<QString, QString> AgentActions::agentStopRecording()
{
    if (!m_commands.isMeetingRecording())
        return std::unexpected(nothingRecordingMessage());
    const auto stopped = m_commands.stopMeeting();
    if (!stopped)
        return std::unexpected(recordingFailureMessage(stopped.error()));
    return *stopped;
}

void AgentActions::serve(AppInstanceService& service)
{
    service.readTextAloudHandler = [this](const QString& text, std::function<void(const QString&)> done) {
        // Refused by its length before anything copies it (a JSON value of it would be a copy).
        if (text.size() > maxTextLength)
            return done(tooLongMessage(text.size()));
        readTextAloud(QJsonValue(text), std::nullopt, [done](std::expected<void, QString> started) {
            done(started ? QString() : started.error());
        });
    };
    service.startMeetingRecordingHandler = [this] {
        const auto started = agentStartRecording();
        return started ? QString() : started.error();
    };
    service.stopMeetingRecordingHandler = [this] { return agentStopRecording(); };
}
