#pragma once
// Speakers and meetings: whether a dictation separates its speakers (in the app), whether the
// separation runs, the speaker-separated transcript of the last dictation, and the meeting the
// Meetings screen selects when it shows next.

#include "State/StateObject.h"

#include <QString>
#include <memory>

struct DiarizedTranscript; // speaker-separated result of a recording (meetings)

class MeetingState : public StateObject {
    Q_OBJECT
public:
    explicit MeetingState(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    bool isDiarizing() const { return m_isDiarizing; }
    const std::shared_ptr<const DiarizedTranscript>& diarizedTranscript() const { return m_diarizedTranscript; }
    bool enableDiarization() const;
    /// The meeting the Meetings screen selects when it shows next: the meeting's id text (as
    /// meetings.json writes it), empty for none.
    const QString& pendingMeetingId() const { return m_pendingMeetingId; }

    void setIsDiarizing(bool value);
    void setDiarizedTranscript(const std::shared_ptr<const DiarizedTranscript>& value);
    void setEnableDiarization(bool value);
    void setPendingMeetingId(const QString& id);

signals:
    void isDiarizingChanged();
    void diarizedTranscriptChanged();
    void enableDiarizationChanged();
    void pendingMeetingIdChanged();

private:
    bool m_isDiarizing = false;
    std::shared_ptr<const DiarizedTranscript> m_diarizedTranscript;
    QString m_pendingMeetingId;
};
