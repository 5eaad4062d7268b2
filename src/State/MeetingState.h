#pragma once
// Speakers and meetings: whether a dictation separates its speakers (in the app), whether the
// separation runs, and the speaker-separated transcript of the last dictation.

#include "State/StateObject.h"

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

    void setIsDiarizing(bool value);
    void setDiarizedTranscript(const std::shared_ptr<const DiarizedTranscript>& value);
    void setEnableDiarization(bool value);

signals:
    void isDiarizingChanged();
    void diarizedTranscriptChanged();
    void enableDiarizationChanged();

private:
    bool m_isDiarizing = false;
    std::shared_ptr<const DiarizedTranscript> m_diarizedTranscript;
};
