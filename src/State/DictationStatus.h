#pragma once
// The live dictation: whether it listens, its state, the transcript so far and the audio level
// (mirrored from the dictation engine), the chat mode and its answer, whether it was started
// from this app, the text waiting for delivery, the status line and the transcription mode.

#include "Base/AppStateTypes.h"
#include "State/StateObject.h"

#include <optional>

class DictationStatus : public StateObject {
    Q_OBJECT
public:
    explicit DictationStatus(SettingsStore& settings, QObject* parent = nullptr);

    bool isListening() const { return m_isListening; }
    const DictationState& dictationState() const { return m_dictationState; }
    const QString& currentTranscript() const { return m_currentTranscript; }
    float audioLevel() const { return m_audioLevel; }
    bool isChatMode() const { return m_isChatMode; }
    const QString& chatResponse() const { return m_chatResponse; }
    bool dictationStartedFromApp() const { return m_dictationStartedFromApp; }
    const std::optional<QString>& pendingDictationText() const { return m_pendingDictationText; }
    const std::optional<QString>& processingStatus() const { return m_processingStatus; }
    TranscriptionMode transcriptionMode() const { return m_transcriptionMode; }

    void setIsListening(bool value);
    void setDictationState(const DictationState& value);
    void setCurrentTranscript(const QString& value);
    void setAudioLevel(float value);
    void setIsChatMode(bool value);
    void setChatResponse(const QString& value);
    void setDictationStartedFromApp(bool value);
    void setPendingDictationText(const std::optional<QString>& value);
    void setProcessingStatus(const std::optional<QString>& value);
    void setTranscriptionMode(TranscriptionMode value);

signals:
    void isListeningChanged();
    void dictationStateChanged();
    void currentTranscriptChanged();
    void audioLevelChanged();
    void isChatModeChanged();
    void chatResponseChanged();
    void dictationStartedFromAppChanged();
    void pendingDictationTextChanged();
    void processingStatusChanged();
    void transcriptionModeChanged();

private:
    bool m_isListening = false;
    DictationState m_dictationState = DictationState::idle();
    QString m_currentTranscript;
    float m_audioLevel = 0;
    bool m_isChatMode = false;
    QString m_chatResponse;
    bool m_dictationStartedFromApp = false;
    std::optional<QString> m_pendingDictationText;
    std::optional<QString> m_processingStatus;
    TranscriptionMode m_transcriptionMode = TranscriptionMode::direct;
};
