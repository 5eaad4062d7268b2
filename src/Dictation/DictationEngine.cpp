#include "Dictation/DictationEngine.h"

QString DictationEngine::DictationError::errorDescription() const
{
    switch (m_kind) {
    case Kind::recognitionFailed:
        return QStringLiteral("Recognition failed: ") + m_message;
    case Kind::microphoneNotAvailable:
        return QStringLiteral("Microphone is not available");
    case Kind::modelNotLoaded:
        return QStringLiteral("Speech recognition model is not loaded");
    }
    return {};
}

DictationEngine::DictationEngine(QObject* parent)
    : QObject(parent)
    , debug(DebugConsole::shared())
{
}

void DictationEngine::setIsListening(bool value)
{
    if (m_isListening == value)
        return;
    m_isListening = value;
    emit isListeningChanged();
}

void DictationEngine::setCurrentTranscript(const QString& value)
{
    if (m_currentTranscript == value)
        return;
    m_currentTranscript = value;
    emit currentTranscriptChanged();
}

void DictationEngine::setFinalTranscript(const QString& value)
{
    if (m_finalTranscript == value)
        return;
    m_finalTranscript = value;
    emit finalTranscriptChanged();
}

void DictationEngine::setAudioLevel(float value)
{
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    emit audioLevelChanged();
}

void DictationEngine::setError(const std::optional<DictationError>& value)
{
    m_error = value;
    emit errorChanged();
}
