#include "Dictation/DictationEngine.h"
#include "Dictation/DictationEngineShared.h"
#include "Dictation/SpeechWork.h"

#include "Platform/AppPaths.h"
#include "Platform/LogText.h"
#include "Platform/StdoutLog.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

using Level = DebugConsole::LogLevel;

namespace {
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}

// ---- stop ----------------------------------------------------------------------------------------

void DictationEngine::handleMicrophoneLost()
{
    if (!m_isListening)
        return; // a start still opening sees the failure itself; a stop already runs
    std::size_t heard = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        heard = m_shared->samples.size();
    }
    log(QStringLiteral("The microphone went away or changed during dictation (%1 s recorded); stopping and keeping what was heard")
            .arg(m_sampleRate > 0 ? double(heard) / m_sampleRate : 0.0, 0, 'f', 1),
        Level::warning, QStringLiteral("Audio"));
    emit errorToastRequested(QStringLiteral("The microphone went away or changed, so dictation stopped. What you said before that is kept."),
                             QString(), 6);
    if (m_stopRequest)
        m_stopRequest();
    else
        stopListening({});
}

void DictationEngine::stopListening(Done done)
{
    log(QStringLiteral("stopListening() called"), Level::info);
    if (!m_isListening) {
        if (m_isStarting) {
            m_stopRequestedDuringStart = true;
            log(QStringLiteral("Stop requested while dictation is still starting; cancelling the start"), Level::info);
        } else {
            discardPreparedRecording(); // a press that opened the microphone but started nothing
            log(QStringLiteral("Not listening, ignoring stop request"), Level::warning);
        }
        if (done)
            done();
        return;
    }
    if (m_recordingBehind) {
        queueRecordingBehind(std::move(done));
        setIsListening(false);
        setAudioLevel(0);
        return;
    }
    m_delivering = true;
    m_mode = m_inputs().transcriptionMode;
    setIsListening(false);
    setAudioLevel(0);
    const QString engine = engineName();
    log(QStringLiteral("Stopping %1 recording...").arg(engine), Level::info);
    QPointer<DictationEngine> self(this);
    stopRecorder([self, engine, done] {
        if (!self)
            return;
        self->log(engine + QStringLiteral(" recording stopped"), Level::debug);
        self->afterRecognition(done);
    });
}

void DictationEngine::afterRecognition(Done done)
{
    // The context read at the start (and, where needed, the selection a copy key gives now that
    // the keys are up) before the text is shaped.
    QPointer<DictationEngine> self(this);
    whenContextReady([self, done] {
        if (self)
            self->readSelectionAfterStop([self, done] {
                if (self)
                    self->processFinalTranscript(done);
            });
    });
}

std::vector<float> DictationEngine::closeRecorder()
{
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    m_recorderState = RecorderState::closed;
    log(QStringLiteral("AudioEngine stopped, tap removed"), Level::debug, QStringLiteral("Audio"));
    std::vector<float> samples;
    std::lock_guard lock(m_shared->mutex);
    samples.swap(m_shared->samples);
    m_shared->stream = false;
    m_shared->append = nullptr;
    return samples;
}

void DictationEngine::stopRecorder(Done done)
{
    log(QStringLiteral("stopWhisperRecording(useParakeet: %1) called")
            .arg(boolText(engineName() != u"Whisper")),
        Level::debug, QStringLiteral("Audio"));
    std::vector<float> samples = closeRecorder();
    if (m_nemotronStreamingActive && m_rec.finishNemotronStreaming) {
        m_nemotronStreamingActive = false;
        log(QStringLiteral("Finishing Nemotron streaming session..."), Level::info);
        QPointer<DictationEngine> self(this);
        const double rate = m_sampleRate;
        m_rec.finishNemotronStreaming([self, samples = std::move(samples), rate, done](std::expected<QString, QString> result) mutable {
            if (!self)
                return;
            if (!result) {
                // The stream broke: the recording is still here, so transcribe it in batch.
                self->log(QStringLiteral("Nemotron streaming failed (%1); transcribing the recording in batch").arg(result.error()), Level::warning);
                self->transcribeSamples(std::move(samples), rate, done);
                return;
            }
            self->publishTranscript(*result, QStringLiteral("Nemotron streamed transcript: "),
                                    QStringLiteral("Nemotron streaming produced empty transcript"));
            if (done)
                done();
        });
        return;
    }
    transcribeSamples(std::move(samples), m_sampleRate, std::move(done));
}

void DictationEngine::transcribeSamples(std::vector<float> samples, double sampleRate, Done done)
{
    const QString audio = QStringLiteral("Audio");
    if (samples.empty() || sampleRate <= 0) {
        log(QStringLiteral("No audio buffer to save (buffer empty or no URL)"), Level::warning, audio);
        if (done)
            done();
        return;
    }
    const double duration = double(samples.size()) / sampleRate;
    log(QStringLiteral("Audio buffer: %1 samples (~%2s at %3Hz)").arg(samples.size()).arg(duration, 0, 'f', 1).arg(qRound64(sampleRate)),
        Level::info, audio);
    if (duration < 0.5)
        log(QStringLiteral("Audio duration very short (%1s) - transcription may fail").arg(duration, 0, 'f', 2), Level::warning, audio);
    const auto folder = m_deps.temporaryFolder.isEmpty() ? AppPaths::recordingsFolder() : AppPaths::ensurePrivateFolder(m_deps.temporaryFolder);
    if (!folder) {
        log(QStringLiteral("No private folder for the recording: ") + folder.error(), Level::error, audio);
        setError(DictationError::recognitionFailed(QStringLiteral("Failed to save audio - check disk space")));
        if (done)
            done();
        return;
    }
    const QString path = QDir(*folder).filePath(QStringLiteral("dictation_%1.wav").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    log(QStringLiteral("Recording URL: ") + LogText::place(path), Level::debug, audio);
    // Resampling and writing the file take a while for a long dictation, longer on a busy disk:
    // they run on the pool, and the window keeps answering meanwhile.
    using Saved = std::expected<void, QString>;
    SpeechWork::run<Saved>(this, [samples = std::move(samples), sampleRate, path] { return saveAudioBuffer(samples, sampleRate, path); },
                           [this, path, done = std::move(done)](Saved saved) mutable { transcribeSaved(saved, path, std::move(done)); });
}

void DictationEngine::transcribeSaved(const std::expected<void, QString>& saved, const QString& path, Done done)
{
    const QString audio = QStringLiteral("Audio");
    if (!saved || !QFile::exists(path)) {
        QFile::remove(path);
        log(QStringLiteral("Audio file was not saved - disk may be full"), Level::error, audio);
        setError(DictationError::recognitionFailed(QStringLiteral("Failed to save audio - check disk space")));
        if (done)
            done();
        return;
    }
    log(QStringLiteral("Audio saved to: ") + LogText::place(path), Level::debug, audio);
    QPointer<DictationEngine> self(this);
    const auto began = std::chrono::steady_clock::now();
    transcribeFile(path, [self, path, done, began] {
        StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Recognised in %1 ms")
                                                         .arg(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()));
        if (self) {
            self->log(QStringLiteral("Transcription complete"), Level::debug);
            QFile::remove(path);
            self->log(QStringLiteral("Temp audio file cleaned up"), Level::debug, QStringLiteral("Audio"));
        } else {
            QFile::remove(path);
        }
        if (done)
            done();
    });
}
