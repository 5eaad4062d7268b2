#include "Speech/ReadAloudEngine.h"

#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"
#include "Speech/AudioPlaybackHelper.h"
#include "Speech/EspeakSynthesizer.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/Qwen3TTSEngine.h"
#include "Speech/Supertonic3TTSEngine.h"
#include "Speech/VoiceCloneTTSEngine.h"

#include <QPointer>

namespace {
QString category() { return QStringLiteral("ReadAloud"); }
}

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
    : ReadAloudEngine(Dependencies{}, parent)
{
}

ReadAloudEngine::ReadAloudEngine(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , debug(DebugConsole::shared())
    , m_deps(std::move(dependencies))
{
    debug.log(QStringLiteral("ReadAloudEngine initializing..."), DebugConsole::LogLevel::info, category());
    if (m_deps.synthesizer) {
        m_synthesizer = m_deps.synthesizer;
    } else {
        m_ownSynthesizer = std::make_unique<EspeakSynthesizer>();
        m_synthesizer = m_ownSynthesizer.get();
        if (const auto rate = EspeakSynthesizer::outputRate(); !rate)
            m_unavailableReason = rate.error();
        debug.log(QStringLiteral("espeak-ng synthesizer created"), DebugConsole::LogLevel::debug, category());
    }
    if (!m_deps.kokoro)
        m_deps.kokoro = &KokoroTTSEngine::shared();
    if (!m_deps.qwen3)
        m_deps.qwen3 = &Qwen3TTSEngine::shared();
    if (!m_deps.supertonic3)
        m_deps.supertonic3 = &Supertonic3TTSEngine::shared();
    if (!m_deps.voiceClone)
        m_deps.voiceClone = &VoiceCloneTTSEngine::shared();
    if (!m_deps.isKokoroModelDownloaded)
        m_deps.isKokoroModelDownloaded = [] { return false; };
    if (!m_deps.isMeetingRecordingActive)
        m_deps.isMeetingRecordingActive = [] { return false; };
    connectSynthesizer();
    debug.log(QStringLiteral("ReadAloudEngine initialized"), DebugConsole::LogLevel::success, category());
}

ReadAloudEngine::~ReadAloudEngine()
{
    ++m_session;
    if (m_synthesizer)
        m_synthesizer->disconnect(this);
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

void ReadAloudEngine::setStateChecks(std::function<bool()> isKokoroModelDownloaded, std::function<bool()> isMeetingRecordingActive)
{
    if (isKokoroModelDownloaded)
        m_deps.isKokoroModelDownloaded = std::move(isKokoroModelDownloaded);
    if (isMeetingRecordingActive)
        m_deps.isMeetingRecordingActive = std::move(isMeetingRecordingActive);
}

QString ReadAloudEngine::unavailableReason() const
{
    return m_unavailableReason;
}

void ReadAloudEngine::connectSynthesizer()
{
    using Id = SpeechSynthesizer::UtteranceId;
    SpeechSynthesizer* s = m_synthesizer;
    connect(s, &SpeechSynthesizer::didStart, this, [this](Id id) {
        if (isCurrent(id))
            setIsReading(true);
    });
    connect(s, &SpeechSynthesizer::didFinish, this, [this](Id id) {
        if (!isCurrent(id))
            return;
        setIsReading(false);
        setIsPaused(false);
        setProgress(1.0);
    });
    connect(s, &SpeechSynthesizer::didCancel, this, [this](Id id) {
        if (!isCurrent(id))
            return;
        setIsReading(false);
        setIsPaused(false);
    });
    connect(s, &SpeechSynthesizer::didPause, this, [this](Id id) {
        if (isCurrent(id))
            setIsPaused(true);
    });
    connect(s, &SpeechSynthesizer::didContinue, this, [this](Id id) {
        if (isCurrent(id))
            setIsPaused(false);
    });
    connect(s, &SpeechSynthesizer::willSpeakRange, this, [this](Id id, qsizetype start, qsizetype length, qsizetype total) {
        if (!isCurrent(id))
            return;
        setCurrentWord(m_utteranceText.mid(start, length));
        if (total > 0)
            setProgress(double(start) / double(total));
    });
    connect(s, &SpeechSynthesizer::didFail, this, [this](Id id, const QString& message) {
        if (!isCurrent(id))
            return;
        debug.log(QStringLiteral("System voice failed: ") + message, DebugConsole::LogLevel::error, category());
        StdoutLog::line(category(), QStringLiteral("The system voice failed: ") + message);
        setError(ReadAloudError::audioPlaybackError(message));
        setIsReading(false);
        setIsPaused(false);
    });
}

void ReadAloudEngine::finishRequest(quint64 session)
{
    if (std::function<void()> done = m_pendingDone.take(session))
        done();
}

void ReadAloudEngine::speak(const QString& text, const std::optional<VoiceOption>& voice, bool streaming, std::function<void()> done)
{
    const QString flag = streaming ? QStringLiteral("true") : QStringLiteral("false");
    debug.log(QStringLiteral("speak() called with %1 characters (streaming: %2)").arg(TextUnits::graphemeCount(text)).arg(flag),
              DebugConsole::LogLevel::info, category());
    if (text.isEmpty()) {
        debug.log(QStringLiteral("No text provided"), DebugConsole::LogLevel::error, category());
        setError(ReadAloudError::noTextProvided());
        if (done)
            done();
        return;
    }
    const bool meeting = m_deps.isMeetingRecordingActive();
    if (meeting)
        debug.log(QStringLiteral("Meeting recording in progress — TTS playback may conflict with audio engine. Queueing for system voice only."),
                  DebugConsole::LogLevel::warning, category());
    stopNow();
    const quint64 session = ++m_session;
    if (done)
        m_pendingDone.insert(session, std::move(done));
    setIsReading(true);
    setProgress(0);

    auto route = [this](const QString& line) { debug.log(line, DebugConsole::LogLevel::debug, category()); };
    if (!voice) {
        route(QStringLiteral("Using default system voice"));
        speakWithSystemVoice(session, text, std::nullopt);
        return;
    }
    if (voice->kind() == VoiceOption::Kind::system) {
        route(QStringLiteral("Using system voice: ") + voice->identifier());
        speakWithSystemVoice(session, text, voice->identifier());
        return;
    }
    if (meeting) {
        // The model engines would compete with the recorder for the audio device.
        speakWithSystemVoice(session, text, std::nullopt);
        return;
    }
    if (const std::optional<QString> why = voice->cannotSpeakHere()) {
        // No runtime for this voice here: nothing to load, the system voice reads and says why.
        debug.log(QStringLiteral("%1 voices cannot speak on this system - reading with the system voice").arg(voice->engineName()),
                  DebugConsole::LogLevel::warning, category());
        emit systemVoiceStoodIn(voice->kind(), *why);
        fallbackToSystemVoice(session, text);
        return;
    }
    switch (voice->kind()) {
    case VoiceOption::Kind::system:
        break;
    case VoiceOption::Kind::kokoro:
        route(QStringLiteral("Using Kokoro voice: %1 (streaming: %2)").arg(voice->voiceId(), flag));
        speakWithKokoro(session, text, voice->voiceId(), streaming);
        break;
    case VoiceOption::Kind::qwen3:
        route(QStringLiteral("Using Qwen3 voice: ") + voice->voiceId());
        speakWithQwen3(session, text, voice->voiceId());
        break;
    case VoiceOption::Kind::supertonic3:
        route(QStringLiteral("Using Supertonic3 voice: ") + voice->voiceId());
        speakWithSupertonic3(session, text, voice->voiceId());
        break;
    case VoiceOption::Kind::cloned:
        route(QStringLiteral("Using a cloned voice (name of %1 characters)").arg(voice->name().size()));
        speakWithClonedVoice(session, text, *voice->clonedVoice());
        break;
    case VoiceOption::Kind::designed:
        route(QStringLiteral("Using a designed voice (name of %1 characters)").arg(voice->name().size()));
        speakWithDesignedVoice(session, text, *voice->designedVoice());
        break;
    }
}

QString ReadAloudEngine::kokoroMissingText()
{
    return QStringLiteral("The Kokoro voices need the Kokoro model, which isn't downloaded yet: download it in Settings \u2192 Models.");
}

void ReadAloudEngine::speakWithSystemVoice(quint64 session, const QString& text, const std::optional<QString>& identifier)
{
    const QString cleaned = stripMarkdownForSpeech(text);
    SpeechSynthesizer::Utterance utterance;
    utterance.text = cleaned;
    utterance.rate = m_speechRate;
    std::optional<SystemVoice> chosen = identifier ? m_synthesizer->voiceWithIdentifier(*identifier) : std::nullopt;
    if (chosen) {
        debug.log(QStringLiteral("Voice set to: ") + chosen->name, DebugConsole::LogLevel::debug, category());
    } else {
        chosen = m_synthesizer->voiceForLanguage(QStringLiteral("en-US"));
        debug.log(QStringLiteral("Using en-US default voice"), DebugConsole::LogLevel::debug, category());
    }
    if (chosen)
        utterance.voiceIdentifier = chosen->identifier;
    QString rate = QString::number(double(m_speechRate), 'g', 7);
    if (!rate.contains(QLatin1Char('.')) && !rate.contains(QLatin1Char('e')))
        rate += QStringLiteral(".0");
    debug.log(QStringLiteral("Starting speech at rate %1x (cleaned %2 -> %3 chars)")
                  .arg(rate)
                  .arg(TextUnits::graphemeCount(text))
                  .arg(TextUnits::graphemeCount(cleaned)),
              DebugConsole::LogLevel::info, category());
    m_utteranceText = cleaned;
    m_synthesizer->speak(session, utterance);
    finishRequest(session);
}

void ReadAloudEngine::fallbackToSystemVoice(quint64 session, const QString& text)
{
    for (const SystemVoice& voice : m_synthesizer->installedVoices()) {
        if (voice.quality == SystemVoice::Quality::premium && voice.language.startsWith(QLatin1String("en"))) {
            speakWithSystemVoice(session, text, voice.identifier);
            return;
        }
    }
    speakWithSystemVoice(session, text, std::nullopt);
}

void ReadAloudEngine::modelFailed(quint64 session, const QString& text, const QString& engine, const QString& description)
{
    setIsGenerating(false);
    debug.log(QStringLiteral("%1 TTS failed: %2").arg(engine, description), DebugConsole::LogLevel::error, category());
    debug.log(QStringLiteral("Falling back to system voice"), DebugConsole::LogLevel::info, category());
    fallbackToSystemVoice(session, text);
}
SpeechModels::Completion ReadAloudEngine::whenCurrent(quint64 session, std::function<void(const std::optional<QString>&)> then)
{
    QPointer<ReadAloudEngine> self(this);
    return [self, session, then = std::move(then)](const std::optional<QString>& failure) {
        if (!self)
            return;
        // A stopped or replaced request neither plays nor changes the state.
        if (!self->isCurrent(session))
            return self->finishRequest(session);
        then(failure);
    };
}

void ReadAloudEngine::modelSucceeded(quint64 session, const QString& line)
{
    debug.log(line, DebugConsole::LogLevel::success, category());
    setIsGenerating(false);
    setIsReading(false);
    setProgress(1.0);
    finishRequest(session);
}

std::function<void()> ReadAloudEngine::playbackStarting(quint64 session)
{
    QPointer<ReadAloudEngine> self(this);
    return [self, session] {
        if (self && self->isCurrent(session))
            self->setIsGenerating(false);
    };
}

void ReadAloudEngine::speakWithKokoro(quint64 session, const QString& text, const QString& voiceId, bool streaming)
{
    const QString flag = streaming ? QStringLiteral("true") : QStringLiteral("false");
    debug.log(QStringLiteral("Attempting Kokoro TTS with voice: %1 (streaming: %2)").arg(voiceId, flag), DebugConsole::LogLevel::info, category());
    if (!m_deps.isKokoroModelDownloaded()) {
        debug.log(QStringLiteral("Kokoro model not downloaded. Falling back to system voice."), DebugConsole::LogLevel::warning, category());
        emit systemVoiceStoodIn(VoiceOption::Kind::kokoro, kokoroMissingText());
        fallbackToSystemVoice(session, text);
        return;
    }
    if (m_deps.kokoro->isLoaded()) {
        generateWithKokoro(session, text, voiceId, streaming);
        return;
    }
    setIsGenerating(true);
    debug.log(QStringLiteral("Loading Kokoro model..."), DebugConsole::LogLevel::info, category());
    m_deps.kokoro->loadModel(whenCurrent(session, [this, session, text, voiceId, streaming](const std::optional<QString>& failure) {
        if (!failure)
            return generateWithKokoro(session, text, voiceId, streaming);
        emit chunkInfoChanged(QString());
        emit systemVoiceStoodIn(VoiceOption::Kind::kokoro, QStringLiteral("The Kokoro voice couldn't speak (%1).").arg(*failure));
        modelFailed(session, text, QStringLiteral("Kokoro"), *failure);
    }));
}

void ReadAloudEngine::generateWithKokoro(quint64 session, const QString& text, const QString& voiceId, bool streaming)
{
    setIsGenerating(true);
    debug.log(QStringLiteral("Generating speech with Kokoro (streaming: %1)...").arg(streaming ? QStringLiteral("true") : QStringLiteral("false")),
              DebugConsole::LogLevel::info, category());
    QPointer<ReadAloudEngine> self(this);
    auto progress = [self, session, streaming](int done, int total) {
        if (self)
            self->handleKokoroChunkProgress(session, streaming, done, total);
    };
    m_deps.kokoro->speak(text, voiceId, streaming, progress, whenCurrent(session, [this, session, text](const std::optional<QString>& failure) {
        emit chunkInfoChanged(QString());
        if (failure) {
            emit systemVoiceStoodIn(VoiceOption::Kind::kokoro, QStringLiteral("The Kokoro voice couldn't speak (%1).").arg(*failure));
            return modelFailed(session, text, QStringLiteral("Kokoro"), *failure);
        }
        modelSucceeded(session, QStringLiteral("Kokoro TTS playback complete"));
    }));
}

void ReadAloudEngine::handleKokoroChunkProgress(quint64 session, bool streaming, int done, int total)
{
    // A stopped or replaced reading reports nothing any more.
    if (!isCurrent(session) || total <= 0)
        return;
    if (streaming && done == 1)
        setIsGenerating(false);
    setProgress(double(done) / double(total));
    if (total >= 2)
        emit chunkInfoChanged(QStringLiteral("%1/%2").arg(done).arg(total));
}

void ReadAloudEngine::speakWithQwen3(quint64 session, const QString& text, const QString& voiceId)
{
    debug.log(QStringLiteral("Attempting Qwen3 TTS with voice: ") + voiceId, DebugConsole::LogLevel::info, category());
    if (m_deps.qwen3->isLoaded()) {
        generateWithQwen3(session, text, voiceId);
        return;
    }
    setIsGenerating(true);
    debug.log(QStringLiteral("Loading Qwen3 model..."), DebugConsole::LogLevel::info, category());
    m_deps.qwen3->loadModel(QStringLiteral("base-1.7b"), whenCurrent(session, [this, session, text, voiceId](const std::optional<QString>& failure) {
        if (failure)
            return modelFailed(session, text, QStringLiteral("Qwen3"), *failure);
        generateWithQwen3(session, text, voiceId);
    }));
}

void ReadAloudEngine::generateWithQwen3(quint64 session, const QString& text, const QString& voiceId)
{
    setIsGenerating(true);
    debug.log(QStringLiteral("Generating speech with Qwen3..."), DebugConsole::LogLevel::info, category());
    m_deps.qwen3->speak(text, voiceId, playbackStarting(session), whenCurrent(session, [this, session, text](const std::optional<QString>& failure) {
        if (failure)
            return modelFailed(session, text, QStringLiteral("Qwen3"), *failure);
        modelSucceeded(session, QStringLiteral("Qwen3 TTS playback complete"));
    }));
}

void ReadAloudEngine::speakWithSupertonic3(quint64 session, const QString& text, const QString& voiceId)
{
    debug.log(QStringLiteral("Attempting Supertonic3 TTS with voice: ") + voiceId, DebugConsole::LogLevel::info, category());
    const bool loaded = m_deps.supertonic3->isLoaded();
    setIsGenerating(true);
    auto completion = whenCurrent(session, [this, session, text](const std::optional<QString>& failure) {
        if (failure)
            return modelFailed(session, text, QStringLiteral("Supertonic3"), *failure);
        // The engine has never succeeded here; a success ends the reading like the others.
        modelSucceeded(session, QStringLiteral("Supertonic3 TTS playback complete"));
    });
    if (loaded) {
        debug.log(QStringLiteral("Generating speech with Supertonic3..."), DebugConsole::LogLevel::info, category());
        m_deps.supertonic3->speak(text, voiceId, completion);
    } else {
        debug.log(QStringLiteral("Loading Supertonic3 model..."), DebugConsole::LogLevel::info, category());
        m_deps.supertonic3->loadModel(completion);
    }
}

void ReadAloudEngine::speakWithClonedVoice(quint64 session, const QString& text, const ClonedVoice& voice)
{
    const bool full = voice.preferredEngine == VoiceCloneEngine::chatterboxFull;
    const QString label = full ? QStringLiteral("Chatterbox Full") : QStringLiteral("Chatterbox Turbo");
    debug.log(QStringLiteral("Using voice cloning with %1 (voice name of %2 characters)").arg(label).arg(voice.name.size()), DebugConsole::LogLevel::info, category());
    if (!voice.referenceAudioPath) {
        debug.log(QStringLiteral("Missing reference audio for voice cloning"), DebugConsole::LogLevel::error, category());
        setError(ReadAloudError::voiceCloningNotImplemented(label + QStringLiteral(" (missing reference audio)")));
        setIsGenerating(false);
        setIsReading(false);
        finishRequest(session);
        return;
    }
    setIsGenerating(true);
    debug.log(QStringLiteral("Generating speech with cloned voice using %1...").arg(label), DebugConsole::LogLevel::info, category());
    const VoiceCloneEngine variant = full ? VoiceCloneEngine::chatterboxFull : VoiceCloneEngine::chatterboxTurbo;
    m_deps.voiceClone->speak(text, voice, variant, whenCurrent(session, [this, session](const std::optional<QString>& failure) {
        if (!failure)
            return modelSucceeded(session, QStringLiteral("Voice cloning playback complete"));
        setIsGenerating(false);
        debug.log(QStringLiteral("Voice cloning failed: ") + *failure, DebugConsole::LogLevel::error, category());
        setError(ReadAloudError::synthesisError(*failure));
        setIsReading(false);
        finishRequest(session);
    }));
}

void ReadAloudEngine::speakWithDesignedVoice(quint64 session, const QString& text, const DesignedVoice& voice)
{
    debug.log(QStringLiteral("Attempting designed voice TTS (voice name of %1 characters)").arg(voice.name.size()), DebugConsole::LogLevel::info, category());
    setIsGenerating(true);
    debug.log(QStringLiteral("Generating speech with designed voice..."), DebugConsole::LogLevel::info, category());
    m_deps.qwen3->speakDesigned(text, voice.description, playbackStarting(session), whenCurrent(session, [this, session](const std::optional<QString>& failure) {
        if (!failure)
            return modelSucceeded(session, QStringLiteral("Designed voice TTS playback complete"));
        setIsGenerating(false);
        setIsReading(false);
        debug.log(QStringLiteral("Designed voice TTS failed: ") + *failure, DebugConsole::LogLevel::error, category());
        setError(ReadAloudError::synthesisError(QStringLiteral("Voice design failed: ") + *failure
                                                + QStringLiteral(". This feature is experimental — try a predefined Qwen3 voice (Ryan, Aiden) instead.")));
        finishRequest(session);
    }));
}

void ReadAloudEngine::stopNow()
{
    debug.log(QStringLiteral("Stopping all playback"), DebugConsole::LogLevel::info, category());
    // Whatever the stopped request's engines report from now on is ignored.
    ++m_session;
    m_synthesizer->stop();
    m_deps.kokoro->stop();
    AudioPlaybackHelper::stopPlayback();
    m_deps.supertonic3->stop();
    setIsGenerating(false);
    setIsReading(false);
    setIsPaused(false);
    setProgress(0);
    setCurrentWord(QString());
}

void ReadAloudEngine::stop(std::function<void()> done)
{
    stopNow();
    if (done)
        done();
}

void ReadAloudEngine::pause()
{
    // With nothing being read there is nothing to hold.
    if (!m_isReading)
        return;
    m_synthesizer->pause();
    m_deps.kokoro->pause();
    AudioPlaybackHelper::pause();
    setIsPaused(true);
}

void ReadAloudEngine::resume()
{
    if (!m_isReading)
        return;
    m_synthesizer->resume();
    m_deps.kokoro->resume();
    AudioPlaybackHelper::resume();
    setIsPaused(false);
}

#include "moc_ReadAloudEngine.cpp"
