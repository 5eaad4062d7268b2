#include "Speech/ReadAloudEngine.h"

QString ReadAloudEngine::ReadAloudError::description() const
{
    switch (m_kind) {
    case Kind::synthesisError:
        return QStringLiteral("Speech synthesis failed: ") + m_payload;
    case Kind::audioPlaybackError:
        return QStringLiteral("Audio playback failed: ") + m_payload;
    case Kind::voiceCloningNotImplemented:
        return QStringLiteral("%1 is downloaded, but its on-device inference is not yet implemented. "
                              "This requires native %1 bindings, which are still in development.")
            .arg(m_payload);
    case Kind::modelNotDownloaded:
        return QStringLiteral("Please download the ") + m_payload + QStringLiteral(" model first to use this voice.");
    case Kind::noTextProvided:
        return QStringLiteral("No text provided for reading");
    }
    return {};
}

ReadAloudEngine::ReadAloudEngine(QObject* parent)
    : QObject(parent)
    , debug(DebugConsole::shared())
{
}

void ReadAloudEngine::setIsReading(bool value)
{
    if (m_isReading == value)
        return;
    m_isReading = value;
    emit isReadingChanged();
}

void ReadAloudEngine::setIsGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    emit isGeneratingChanged();
}

void ReadAloudEngine::setIsPaused(bool value)
{
    if (m_isPaused == value)
        return;
    m_isPaused = value;
    emit isPausedChanged();
}

void ReadAloudEngine::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

void ReadAloudEngine::setCurrentWord(const QString& value)
{
    if (m_currentWord == value)
        return;
    m_currentWord = value;
    emit currentWordChanged();
}

void ReadAloudEngine::setError(const std::optional<ReadAloudError>& value)
{
    m_error = value;
    emit errorChanged();
}

QString ReadAloudEngine::unavailableReason() const
{
    // The voices' synthesis back ends are not part of this build yet.
    return QStringLiteral("No speech synthesis engine is available in this build.");
}

void ReadAloudEngine::speak(const QString& text, const std::optional<VoiceOption>& voice, bool streaming, std::function<void()> done)
{
    Q_UNUSED(streaming);
    if (text.trimmed().isEmpty()) {
        setError(ReadAloudError::noTextProvided());
    } else if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        debug.log(QStringLiteral("Cannot read %1 characters with %2: %3")
                      .arg(text.size())
                      .arg(voice ? voice->id() : QStringLiteral("the system voice"), reason),
                  DebugConsole::LogLevel::error, QStringLiteral("ReadAloud"));
        setError(ReadAloudError::synthesisError(reason));
    }
    if (done)
        done();
}

void ReadAloudEngine::stop(std::function<void()> done)
{
    setIsPaused(false);
    setIsGenerating(false);
    setIsReading(false);
    setCurrentWord(QString());
    if (done)
        done();
}

void ReadAloudEngine::pause()
{
    if (m_isReading)
        setIsPaused(true);
}

void ReadAloudEngine::resume()
{
    if (m_isReading)
        setIsPaused(false);
}
