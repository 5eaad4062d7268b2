#include "State/DictationStatus.h"

DictationStatus::DictationStatus(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
}

void DictationStatus::setIsListening(bool value) { assign(m_isListening, value, &DictationStatus::isListeningChanged); }
void DictationStatus::setDictationState(const DictationState& value) { assign(m_dictationState, value, &DictationStatus::dictationStateChanged); }
void DictationStatus::setCurrentTranscript(const QString& value) { assign(m_currentTranscript, value, &DictationStatus::currentTranscriptChanged); }
void DictationStatus::setAudioLevel(float value) { assign(m_audioLevel, value, &DictationStatus::audioLevelChanged); }
void DictationStatus::setIsChatMode(bool value) { assign(m_isChatMode, value, &DictationStatus::isChatModeChanged); }
void DictationStatus::setChatResponse(const QString& value) { assign(m_chatResponse, value, &DictationStatus::chatResponseChanged); }
void DictationStatus::setDictationStartedFromApp(bool value) { assign(m_dictationStartedFromApp, value, &DictationStatus::dictationStartedFromAppChanged); }
void DictationStatus::setPendingDictationText(const std::optional<QString>& value) { assign(m_pendingDictationText, value, &DictationStatus::pendingDictationTextChanged); }
void DictationStatus::setProcessingStatus(const std::optional<QString>& value) { assign(m_processingStatus, value, &DictationStatus::processingStatusChanged); }
void DictationStatus::setTranscriptionMode(TranscriptionMode value) { assign(m_transcriptionMode, value, &DictationStatus::transcriptionModeChanged); }

#include "moc_DictationStatus.cpp"
