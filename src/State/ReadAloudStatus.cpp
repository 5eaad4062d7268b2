#include "State/ReadAloudStatus.h"

#include "Speech/SettingsTable.h"

ReadAloudStatus::ReadAloudStatus(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& ReadAloudStatus::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("speechRate", Settings::speechRate, &ReadAloudStatus::speechRateChanged),
    };
    return table;
}

void ReadAloudStatus::setIsReading(bool value) { assign(m_isReading, value, &ReadAloudStatus::isReadingChanged); }
void ReadAloudStatus::setIsGeneratingAudio(bool value) { assign(m_isGeneratingAudio, value, &ReadAloudStatus::isGeneratingAudioChanged); }
void ReadAloudStatus::setIsPausedReading(bool value) { assign(m_isPausedReading, value, &ReadAloudStatus::isPausedReadingChanged); }
void ReadAloudStatus::setReadingProgress(double value) { assign(m_readingProgress, value, &ReadAloudStatus::readingProgressChanged); }
void ReadAloudStatus::setTtsChunkInfo(const QString& value) { assign(m_ttsChunkInfo, value, &ReadAloudStatus::ttsChunkInfoChanged); }
void ReadAloudStatus::setCurrentReadingText(const QString& value) { assign(m_currentReadingText, value, &ReadAloudStatus::currentReadingTextChanged); }
void ReadAloudStatus::setReadAloudError(const std::optional<ReadAloudEngine::ReadAloudError>& value) { assign(m_readAloudError, value, &ReadAloudStatus::readAloudErrorChanged); }
double ReadAloudStatus::speechRate() const { return m_settings.value(Settings::speechRate); }
void ReadAloudStatus::setSpeechRate(double value) { m_settings.set(Settings::speechRate, value); }
void ReadAloudStatus::setPendingImportedText(const std::optional<QString>& value) { assign(m_pendingImportedText, value, &ReadAloudStatus::pendingImportedTextChanged); }

#include "moc_ReadAloudStatus.cpp"
