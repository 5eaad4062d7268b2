// The transcription of a finished recording and its fallback chain:
//   Nemotron (speaker labels asked for, or failed) -> Whisper
//   Parakeet (load or transcription failed)        -> Whisper
//   Whisper failed -> the system recognizer, when "useAppleSpeechFallback" is on, or when no
//   speech model is installed at all (a first dictation before any download, offline): then a
//   toast says a better model is needed, so the user never gets silence.
// An empty result never falls back.
// With speaker labels asked for, each recognizer gives timed pieces and the diarization finds
// the speakers (Whisper and the system recognizer at the same time, Parakeet one after the
// other); the pieces are labelled with them. A failed diarization never loses the text: the
// pieces' text is kept without labels. When the pieces themselves fail, Whisper transcribes
// again without labels, Parakeet falls back to Whisper and the system recognizer recognises
// plainly.

#include "Dictation/DictationEngine.h"

#include <QPointer>
#include <QRegularExpression>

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
        if (self->enableDiarization) {
            self->log(QStringLiteral("Diarization enabled - transcribing with segments..."), Level::info);
            self->transcribeWithDiarization(path, done);
            return;
        }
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

void DictationEngine::transcribeWithSystem(const QString& path, const QString& reason, Done done, bool withSpeakers)
{
    log(QStringLiteral("Falling back to the system speech recognizer..."), Level::info);
    QPointer<DictationEngine> self(this);
    if (withSpeakers && enableDiarization && m_diarizer && m_rec.systemSegments) {
        log(QStringLiteral("Diarization enabled - transcribing with segments..."), Level::info);
        auto plain = [self, path, reason, done](const QString& error) {
            if (!self)
                return;
            self->log(QStringLiteral("System speech recognizer segments failed: ") + error, Level::warning);
            self->transcribeWithSystem(path, reason, done, false);
        };
        labelSpeakers(path, m_rec.systemSegments, true, QStringLiteral("System speech recognizer"), plain, std::move(done));
        return;
    }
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
    if (!step.transcribe && !step.run) {
        fail(QStringLiteral("the recognizer is not available"));
        return;
    }
    QPointer<DictationEngine> self(this);
    auto transcribe = [self, step, path, done, fail] {
        if (!self)
            return;
        if (step.run)
            return step.run(path, done, fail);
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
    if (enableDiarization && m_diarizer && m_rec.parakeetSegments) {
        // The pieces first, then the speakers: one model at a time.
        step.run = [self](const QString& file, Done finished, std::function<void(const QString&)> failed) {
            if (!self)
                return;
            self->log(QStringLiteral("Diarization enabled - transcribing with segments..."), Level::info);
            self->labelSpeakers(file, self->m_rec.parakeetSegments, false, QStringLiteral("Parakeet"), failed, finished);
        };
    } else if (enableDiarization) {
        log(QStringLiteral("Speaker labels are not available; transcribing without them"), Level::warning);
    }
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

// ---- speaker labels ------------------------------------------------------------------------------

void DictationEngine::transcribeWithDiarization(const QString& path, Done done)
{
    log(QStringLiteral("Running transcription with diarization..."), Level::info);
    QPointer<DictationEngine> self(this);
    // Either part failing: Whisper once more, without labels.
    auto plain = [self, path, done](const QString&) {
        if (!self)
            return;
        self->log(QStringLiteral("Falling back to regular transcription..."), Level::info);
        self->m_rec.transcribeWhisper(path, [self, done](std::expected<QString, QString> text) {
            if (!self)
                return;
            if (!text)
                self->setError(DictationError::recognitionFailed(text.error()));
            else if (!text->isEmpty()) {
                self->setFinalTranscript(*text);
                self->setCurrentTranscript(*text);
            }
            if (done)
                done();
        });
    };
    if (!m_diarizer || !m_rec.whisperSegments) {
        log(QStringLiteral("Speaker labels are not available; transcribing without them"), Level::warning);
        return plain(QString());
    }
    labelSpeakers(path, m_rec.whisperSegments, true, QStringLiteral("Whisper"), [self, plain](const QString& error) {
        if (self)
            self->log(QStringLiteral("Diarization failed: ") + error, Level::error);
        plain(error);
    }, std::move(done));
}

void DictationEngine::labelSpeakers(const QString& path, std::function<void(const QString&, Recognizers::Done<QList<TimedSegment>>)> segments,
                                    bool together, const QString& engine, std::function<void(const QString& error)> piecesFailed, Done done)
{
    struct Run {
        std::optional<std::expected<QList<TimedSegment>, QString>> pieces;
        std::optional<std::expected<LabelSpeakers, QString>> speakers;
        bool finished = false;
    };
    auto run = std::make_shared<Run>();
    QPointer<DictationEngine> self(this);
    auto settle = [self, run, engine, piecesFailed, done] {
        if (!self || run->finished)
            return;
        // The pieces decide first: without them there is nothing to label.
        if (run->pieces && !*run->pieces) {
            run->finished = true;
            return piecesFailed(run->pieces->error());
        }
        if (!run->pieces || !run->speakers)
            return;
        run->finished = true;
        const QList<TimedSegment>& pieces = **run->pieces;
        if (!*run->speakers) {
            // The speakers could not be found: the pieces' text is kept, without labels.
            QStringList texts;
            for (const TimedSegment& piece : pieces)
                texts << piece.text;
            static const QRegularExpression spaces(QStringLiteral("  +"));
            QString joined = texts.join(QLatin1Char(' ')).replace(spaces, QStringLiteral(" "));
            while (!joined.isEmpty() && (joined.front() == u' ' || joined.front() == u'\t'))
                joined.remove(0, 1);
            while (!joined.isEmpty() && (joined.back() == u' ' || joined.back() == u'\t'))
                joined.chop(1);
            self->log(QStringLiteral("Speaker detection failed (%1); keeping the transcript without speakers").arg(run->speakers->error()),
                      Level::warning);
            self->setFinalTranscript(joined);
            self->setCurrentTranscript(joined);
        } else {
            self->log(QStringLiteral("Transcription: %1 segments, Diarization: speakers found").arg(pieces.size()), Level::info);
            self->publishDiarizedTranscript((**run->speakers)(pieces), engine);
        }
        if (done)
            done();
    };
    auto diarize = [self, run, path, settle] {
        if (!self)
            return;
        self->m_diarizer(path, [run, settle](std::expected<LabelSpeakers, QString> speakers) {
            run->speakers = std::move(speakers);
            settle();
        });
    };
    if (together)
        diarize();
    segments(path, [run, settle, together, diarize](std::expected<QList<TimedSegment>, QString> pieces) {
        const bool ok = bool(pieces);
        run->pieces = std::move(pieces);
        if (!together && ok)
            diarize();
        settle();
    });
}

void DictationEngine::publishDiarizedTranscript(const SpeakerLabels& labels, const QString& engine)
{
    setFinalTranscript(labels.text);
    setCurrentTranscript(labels.text);
    log(QStringLiteral("%1 diarized transcription complete: %2 speakers, %3 segments").arg(engine).arg(labels.speakers).arg(labels.segments),
        Level::success);
}
