// The transcription of a finished recording and its fallback chain:
//   Nemotron (speaker labels asked for, or failed) -> Whisper
//   Parakeet (load or transcription failed)        -> Whisper
//   Whisper failed -> the system recognizer, when "useAppleSpeechFallback" is on, or when no
//   speech model is installed at all (a first dictation before any download, offline): then a
//   toast says a better model is needed, so the user never gets silence.
// An empty result never falls back.

#include "Dictation/DictationEngine.h"

#include <QPointer>

using Level = DebugConsole::LogLevel;

void DictationEngine::publishTranscript(const QString& text, const QString& successPrefix, const QString& emptyMessage)
{
    if (text.isEmpty()) {
        log(emptyMessage, Level::warning);
        return;
    }
    log(successPrefix + QStringLiteral("%1 chars").arg(text.size()), Level::success);
    setFinalTranscript(text);
    setCurrentTranscript(text);
}

void DictationEngine::transcribeFile(const QString& path, Done done)
{
    const QString engine = engineName();
    log(QStringLiteral("Transcribing audio with %1...").arg(engine), Level::info);
    if (engine == u"Nemotron")
        transcribeWithNemotron(path, std::move(done));
    else if (engine == u"Parakeet")
        transcribeWithParakeet(path, std::move(done));
    else
        transcribeWithWhisper(path, std::move(done));
}

void DictationEngine::transcribeWithWhisper(const QString& path, Done done)
{
    log(QStringLiteral("Starting Whisper transcription"), Level::info);
    const QString model = selectedModel();
    const bool known = m_rec.whisperModelKnown && m_rec.whisperModelKnown(model);
    const QString whisperModel = known ? model : (m_rec.whisperCurrentModelId ? m_rec.whisperCurrentModelId() : QString());
    log(QStringLiteral("Loading Whisper model: ") + whisperModel, Level::info);
    if (!m_rec.loadWhisper || !m_rec.transcribeWhisper) {
        whisperFailed(path, QStringLiteral("Whisper is not available"), std::move(done));
        return;
    }
    QPointer<DictationEngine> self(this);
    m_rec.loadWhisper(whisperModel, [self, path, done](std::expected<void, QString> loaded) {
        if (!self)
            return;
        if (!loaded) {
            self->whisperFailed(path, loaded.error(), done);
            return;
        }
        if (self->enableDiarization)
            // Speaker labels need the diarization service, which this build does not have yet:
            // the recording is transcribed without them rather than not at all.
            self->log(QStringLiteral("Speaker labels are not available; transcribing without them"), Level::warning);
        self->m_rec.transcribeWhisper(path, [self, path, done](std::expected<QString, QString> text) {
            if (!self)
                return;
            if (!text) {
                self->whisperFailed(path, text.error(), done);
                return;
            }
            self->publishTranscript(*text, QStringLiteral("Whisper transcription: "),
                                    QStringLiteral("Whisper returned empty transcription - possible causes: audio too short, too quiet, or unclear speech"));
            if (done)
                done();
        });
    });
}

void DictationEngine::whisperFailed(const QString& path, const QString& description, Done done)
{
    log(QStringLiteral("Whisper transcription failed: ") + description, Level::error);
    const bool fallbackSetting = m_inputs().useSystemSpeechFallback;
    const bool noModel = m_rec.anySpeechModelInstalled && !m_rec.anySpeechModelInstalled();
    const bool systemReady = m_rec.systemAvailable && m_rec.systemAvailable() && m_rec.transcribeSystem;
    if ((fallbackSetting || noModel) && systemReady) {
        if (noModel)
            emit errorToastRequested(QStringLiteral("No speech model is installed yet — using the basic system recognizer. "
                                                    "Download a speech model in Settings → Models for much better results."),
                                     QStringLiteral("no-speech-model-system-fallback"), 8);
        transcribeWithSystem(path, description, std::move(done));
        return;
    }
    if (noModel)
        emit errorToastRequested(QStringLiteral("No speech model is installed and none could be downloaded. "
                                                "Download a speech model in Settings → Models to dictate."),
                                 QStringLiteral("no-speech-model"), 8);
    setError(DictationError::recognitionFailed(description));
    if (done)
        done();
}

void DictationEngine::transcribeWithSystem(const QString& path, const QString& reason, Done done)
{
    log(QStringLiteral("Falling back to the system speech recognizer..."), Level::info);
    QPointer<DictationEngine> self(this);
    m_rec.transcribeSystem(path, [self, reason, done](std::expected<QString, QString> text) {
        if (!self)
            return;
        if (!text) {
            self->log(QStringLiteral("System speech recognizer failed: ") + text.error(), Level::error);
            self->setError(DictationError::recognitionFailed(reason));
        } else {
            self->publishTranscript(*text, QStringLiteral("System speech recognizer transcription: "),
                                    QStringLiteral("System speech recognizer returned empty transcription"));
        }
        if (done)
            done();
    });
}

void DictationEngine::runRecognizer(RecognizerStep step, const QString& path, std::function<void(const QString&)> fail, Done done)
{
    if (!step.transcribe) {
        fail(QStringLiteral("the recognizer is not available"));
        return;
    }
    QPointer<DictationEngine> self(this);
    auto transcribe = [self, step, path, done, fail] {
        if (!self)
            return;
        step.transcribe(path, [self, step, done, fail](std::expected<QString, QString> text) {
            if (!self)
                return;
            if (!text) {
                fail(text.error());
                return;
            }
            self->publishTranscript(*text, step.successPrefix, step.emptyMessage);
            if (done)
                done();
        });
    };
    if (step.loaded && !step.loaded() && step.load) {
        if (!step.loadingMessage.isEmpty())
            log(step.loadingMessage, Level::info);
        step.load([fail, transcribe](std::expected<void, QString> loaded) {
            if (!loaded)
                fail(loaded.error());
            else
                transcribe();
        });
        return;
    }
    transcribe();
}

void DictationEngine::transcribeWithParakeet(const QString& path, Done done)
{
    log(QStringLiteral("Starting Parakeet transcription"), Level::info);
    const bool v2 = selectedModel().contains(QLatin1String("v2"));
    log(QStringLiteral("Using Parakeet model: ") + (v2 ? QStringLiteral("Parakeet V2 (English)") : QStringLiteral("Parakeet V3 (Multilingual)")), Level::info);
    if (enableDiarization)
        log(QStringLiteral("Speaker labels are not available; transcribing without them"), Level::warning);
    QPointer<DictationEngine> self(this);
    auto fail = [self, path, done](const QString& description) {
        if (!self)
            return;
        self->log(QStringLiteral("Parakeet transcription failed: ") + description, Level::error);
        self->log(QStringLiteral("Falling back to Whisper..."), Level::info);
        self->transcribeWithWhisper(path, done);
    };
    RecognizerStep step;
    step.loaded = m_rec.parakeetLoaded;
    if (m_rec.loadParakeet)
        step.load = [load = m_rec.loadParakeet, v2](Recognizers::Done<void> loaded) { load(v2, std::move(loaded)); };
    step.transcribe = m_rec.transcribeParakeet;
    step.successPrefix = QStringLiteral("Parakeet transcription: ");
    step.emptyMessage = QStringLiteral("Parakeet returned empty transcription");
    runRecognizer(std::move(step), path, fail, std::move(done));
}

void DictationEngine::transcribeWithNemotron(const QString& path, Done done)
{
    log(QStringLiteral("Starting Nemotron transcription"), Level::info);
    if (enableDiarization) {
        log(QStringLiteral("Diarization requested - Nemotron path doesn't support it; routing through Whisper."), Level::info);
        emit errorToastRequested(QStringLiteral("Speaker labels aren't supported on Nemotron yet \u2014 using Whisper for this recording."),
                                 QStringLiteral("nemotron-diarization-fallback"), 5);
        transcribeWithWhisper(path, std::move(done));
        return;
    }
    QPointer<DictationEngine> self(this);
    auto fail = [self, path, done](const QString& description) {
        if (!self)
            return;
        self->log(QStringLiteral("Nemotron transcription failed: ") + description, Level::error);
        emit self->errorToastRequested(QStringLiteral("Nemotron couldn't run: %1. Falling back to Whisper.").arg(description),
                                       QStringLiteral("nemotron-transcribe-failed"), 12);
        self->log(QStringLiteral("Falling back to Whisper..."), Level::info);
        self->transcribeWithWhisper(path, done);
    };
    RecognizerStep step;
    step.loaded = m_rec.nemotronLoaded;
    step.load = m_rec.loadNemotron;
    step.loadingMessage = QStringLiteral("Nemotron not loaded \u2014 loading (no mid-dictation download)...");
    step.transcribe = m_rec.transcribeNemotron;
    step.successPrefix = QStringLiteral("\u2705 Nemotron transcription (engine=Nemotron): ");
    step.emptyMessage = QStringLiteral("Nemotron returned empty transcription");
    runRecognizer(std::move(step), path, fail, std::move(done));
}
