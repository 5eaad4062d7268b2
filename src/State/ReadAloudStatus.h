#pragma once
// Reading aloud: whether it reads, generates audio or is paused, its progress and chunk line
// (mirrored from the read-aloud engine), the text being read, the engine's last error, the text of
// an imported file waiting for the Read Aloud tab, and the speech rate.

#include "Speech/ReadAloudEngine.h"
#include "State/StateObject.h"

#include <optional>

class ReadAloudStatus : public StateObject {
    Q_OBJECT
public:
    explicit ReadAloudStatus(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    bool isReading() const { return m_isReading; }
    bool isGeneratingAudio() const { return m_isGeneratingAudio; }
    bool isPausedReading() const { return m_isPausedReading; }
    double readingProgress() const { return m_readingProgress; }
    const QString& ttsChunkInfo() const { return m_ttsChunkInfo; }
    const QString& currentReadingText() const { return m_currentReadingText; }
    const std::optional<ReadAloudEngine::ReadAloudError>& readAloudError() const { return m_readAloudError; }
    double speechRate() const;
    /// The text of an imported file, waiting for the Read Aloud tab's editor (which takes it and
    /// sets it back to none).
    const std::optional<QString>& pendingImportedText() const { return m_pendingImportedText; }

    void setIsReading(bool value);
    void setIsGeneratingAudio(bool value);
    void setIsPausedReading(bool value);
    void setReadingProgress(double value);
    void setTtsChunkInfo(const QString& value);
    void setCurrentReadingText(const QString& value);
    void setReadAloudError(const std::optional<ReadAloudEngine::ReadAloudError>& value);
    void setSpeechRate(double value);
    void setPendingImportedText(const std::optional<QString>& value);

signals:
    void isReadingChanged();
    void isGeneratingAudioChanged();
    void isPausedReadingChanged();
    void readingProgressChanged();
    void ttsChunkInfoChanged();
    void currentReadingTextChanged();
    void readAloudErrorChanged();
    void speechRateChanged();
    void pendingImportedTextChanged();

private:
    bool m_isReading = false;
    bool m_isGeneratingAudio = false;
    bool m_isPausedReading = false;
    double m_readingProgress = 0;
    QString m_ttsChunkInfo;
    QString m_currentReadingText;
    std::optional<ReadAloudEngine::ReadAloudError> m_readAloudError;
    std::optional<QString> m_pendingImportedText;
};
