#include "State/MeetingState.h"

#include "Dictation/SettingsTable.h"

MeetingState::MeetingState(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& MeetingState::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("enableDiarization", Settings::enableDiarization, &MeetingState::enableDiarizationChanged),
    };
    return table;
}

void MeetingState::setIsDiarizing(bool value) { assign(m_isDiarizing, value, &MeetingState::isDiarizingChanged); }
void MeetingState::setDiarizedTranscript(const std::shared_ptr<const DiarizedTranscript>& value) { assign(m_diarizedTranscript, value, &MeetingState::diarizedTranscriptChanged); }
bool MeetingState::enableDiarization() const { return m_settings.value(Settings::enableDiarization); }
void MeetingState::setEnableDiarization(bool value) { m_settings.set(Settings::enableDiarization, value); }
void MeetingState::setPendingMeetingId(const QString& id) { assign(m_pendingMeetingId, id, &MeetingState::pendingMeetingIdChanged); }

#include "moc_MeetingState.cpp"
