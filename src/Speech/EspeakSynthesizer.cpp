#include "Speech/EspeakSynthesizer.h"

#include "Platform/AudioOutput.h"
#include "Platform/Clock.h"
#include "Platform/StdoutLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <espeak-ng/speak_lib.h>

namespace {
// espeak-ng keeps one global state: one synthesis at a time in the whole process.
std::mutex& espeakMutex()
{
    static std::mutex m;
    return m;
}

int initialisedRate = 0; // guarded by espeakMutex

// With espeakMutex held.
bool ensureInitialised()
{
    if (initialisedRate > 0)
        return true;
    // Blocks of about 50 ms reach the player while the rest of the text is still made. Without
    // DONT_EXIT espeak-ng ends the whole process when its voice data is missing.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return false;
    initialisedRate = rate;
    return true;
}

// What the user reads when espeak-ng cannot start, with how to mend it.
QString notStartedMessage()
{
    return QStringLiteral("espeak-ng could not start: its voice data is missing. Install it with: sudo apt install espeak-ng-data");
}

struct SynthContext {
    const EspeakSynthesizer::BlockHandler* handler = nullptr;
    const EspeakSynthesizer::Pcm16Handler* pcm16 = nullptr; // instead of `handler`: the raw samples
    const QString* text = nullptr;
    std::vector<qsizetype> utf16OfCodePoint; // code point index -> UTF-16 index
    int rate = 0;
    qint64 samples = 0;
    bool stopped = false;
};

int onSynth(short* wav, int count, espeak_EVENT* events)
{
    auto* context = static_cast<SynthContext*>(events ? events->user_data : nullptr);
    if (!context || context->stopped)
        return 1;
    if (context->pcm16) {
        const size_t n = size_t(std::max(count, 0));
        context->samples += qint64(n);
        if (n > 0 && !(*context->pcm16)(wav, n)) {
            context->stopped = true;
            return 1;
        }
        return 0;
    }
    std::vector<EspeakSynthesizer::WordMark> words;
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD)
            continue;
        // Positions count code points from 1.
        const auto& map = context->utf16OfCodePoint;
        const qsizetype first = std::clamp<qsizetype>(e->text_position - 1, 0, qsizetype(map.size()) - 1);
        const qsizetype last = std::clamp<qsizetype>(e->text_position - 1 + e->length, 0, qsizetype(map.size()) - 1);
        // espeak-ng may mark an empty word at the end of the text: it is no word to report.
        if (last <= first)
            continue;
        words.push_back({qint64(e->audio_position) * context->rate / 1000, map[size_t(first)], map[size_t(last)] - map[size_t(first)]});
    }
    std::vector<float> block(size_t(std::max(count, 0)));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(wav[i]) / 32768.0f;
    context->samples += qint64(block.size());
    if (block.empty() && words.empty())
        return 0;
    if (!(*context->handler)(block, words)) {
        context->stopped = true;
        return 1;
    }
    return 0;
}

// The utterance made with `context`'s handler, on the calling thread.
std::expected<qint64, QString> synthesizeWith(const SpeechSynthesizer::Utterance& utterance, SynthContext& context)
{
    std::lock_guard lock(espeakMutex());
    if (!ensureInitialised())
        return std::unexpected(notStartedMessage());
    espeak_SetSynthCallback(&onSynth);
    if (utterance.voiceIdentifier) {
        const QByteArray name = utterance.voiceIdentifier->toUtf8();
        if (espeak_SetVoiceByName(name.constData()) != EE_OK)
            espeak_SetVoiceByName("en-us");
    } else {
        espeak_SetVoiceByName("en-us");
    }
    espeak_SetParameter(espeakRATE, std::clamp(int(std::lround(EspeakSynthesizer::defaultWordsPerMinute * utterance.rate)), 80, 450), 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);

    context.text = &utterance.text;
    context.rate = initialisedRate;
    for (qsizetype i = 0; i < utterance.text.size(); ++i) {
        context.utf16OfCodePoint.push_back(i);
        if (utterance.text.at(i).isHighSurrogate() && i + 1 < utterance.text.size())
            ++i;
    }
    context.utf16OfCodePoint.push_back(utterance.text.size());
    const QByteArray bytes = utterance.text.toUtf8();
    if (bytes.isEmpty())
        return 0;
    const espeak_ERROR result = espeak_Synth(bytes.constData(), size_t(bytes.size()) + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &context);
    if (result != EE_OK && !context.stopped)
        return std::unexpected(QStringLiteral("espeak-ng could not read the text (error %1).").arg(int(result)));
    return context.samples;
}

// The reading is made a piece at a time, each piece only once the playback is less than this
// far behind: memory stays flat in the length of the text, a pause holds the synthesis too, and
// between pieces espeak-ng is free for other work (an export, the phonemes of a model voice).
constexpr double secondsAhead = 3.0;
// Pieces end at a sentence's end where one is near, else at a space; each is at most this long,
// a few seconds of speech.
constexpr qsizetype maxPieceLength = 240;

bool endsSentence(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n'))
        return true;
    const bool mark = c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char(';') || c == QLatin1Char(':');
    return mark && (i + 1 == text.size() || text.at(i + 1).isSpace());
}

// Where the piece of `text` that starts at `from` ends (exclusive).
qsizetype pieceEnd(const QString& text, qsizetype from)
{
    const qsizetype limit = from + maxPieceLength;
    if (limit >= text.size())
        return text.size();
    qsizetype space = -1;
    for (qsizetype i = limit - 1; i > from; --i) {
        if (endsSentence(text, i))
            return i + 1;
        if (space < 0 && text.at(i).isSpace())
            space = i + 1;
    }
    if (space > 0)
        return space;
    // One long word: cut it, but never between the halves of a character.
    return text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

// "en-us" -> "en-US"; "en-gb-scotland" -> "en-GB-scotland".
QString languageCode(const QString& espeakLanguage)
{
    QStringList parts = espeakLanguage.split(QLatin1Char('-'));
    if (parts.size() >= 2 && parts[1].size() == 2)
        parts[1] = parts[1].toUpper();
    return parts.join(QLatin1Char('-'));
}
}

struct EspeakSynthesizer::Job {
    UtteranceId id = 0;
    Utterance utterance;
    AudioOutput::StreamId stream = 0;
    std::atomic<bool> cancelled{false};
    std::mutex marksMutex;
    std::vector<WordMark> marks; // guarded by marksMutex
    size_t nextMark = 0;         // main thread only
    bool started = false;        // main thread only
    float peak = 0;              // the worker's while it makes the speech; read once it has drained
};

struct EspeakSynthesizer::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Job> pending;
    bool quit = false;
    std::thread thread;
};

std::expected<int, QString> EspeakSynthesizer::outputRate()
{
    std::lock_guard lock(espeakMutex());
    if (!ensureInitialised())
        return std::unexpected(notStartedMessage());
    return initialisedRate;
}

std::expected<qint64, QString> EspeakSynthesizer::synthesize(const Utterance& utterance, const BlockHandler& handler)
{
    SynthContext context;
    context.handler = &handler;
    return synthesizeWith(utterance, context);
}

std::expected<qint64, QString> EspeakSynthesizer::synthesizePcm16(const Utterance& utterance, const Pcm16Handler& handler)
{
    SynthContext context;
    context.pcm16 = &handler;
    return synthesizeWith(utterance, context);
}


std::expected<QString, QString> EspeakSynthesizer::phonemize(const QString& text, const QString& voice)
{
    std::lock_guard lock(espeakMutex());
    if (!ensureInitialised())
        return std::unexpected(notStartedMessage());
    espeak_SetVoiceByName(voice.toUtf8().constData());
    const QByteArray bytes = text.toUtf8();
    const void* position = bytes.constData();
    QStringList clauses;
    while (position) {
        const char* phonemes = espeak_TextToPhonemes(&position, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (!phonemes)
            break;
        const QString clause = QString::fromUtf8(phonemes).trimmed();
        if (!clause.isEmpty())
            clauses << clause;
    }
    return clauses.join(QLatin1Char(' '));
}

EspeakSynthesizer::EspeakSynthesizer(AudioOutput* output, Clock* clock, QObject* parent)
    : SpeechSynthesizer(parent)
    , m_output(output ? *output : AudioOutput::shared())
    , m_clock(clock ? *clock : Clock::shared())
    , m_worker(std::make_unique<Worker>())
{
    m_worker->thread = std::thread([this] { runWorker(); });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    if (m_current) {
        m_current->cancelled = true;
        m_output.stop(m_current->stream);
    }
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->quit = true;
        if (m_worker->pending)
            m_worker->pending->cancelled = true;
    }
    m_worker->wake.notify_all();
    m_worker->thread.join();
    if (m_pollTimer)
        m_clock.cancel(m_pollTimer);
}

QList<SystemVoice> EspeakSynthesizer::listVoices()
{
    QList<SystemVoice> voices;
    std::lock_guard lock(espeakMutex());
    if (!ensureInitialised())
        return voices;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (const espeak_VOICE** v = list; v && *v; ++v) {
        const espeak_VOICE* voice = *v;
        const QString identifier = QString::fromUtf8(voice->identifier ? voice->identifier : "");
        // The MBROLA voices need a synthesizer that is not installed with espeak-ng.
        if (!voice->name || identifier.startsWith(QLatin1String("mb/")))
            continue;
        // languages: a priority byte, then a zero-terminated name; the first is the main one.
        const char* languages = voice->languages;
        const QString language = languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
        voices.append({QString::fromUtf8(voice->name), QString::fromUtf8(voice->name), languageCode(language), SystemVoice::Quality::standard});
    }
    return voices;
}

void EspeakSynthesizer::speak(UtteranceId id, const Utterance& utterance)
{
    stop();
    // The first reading connects to the sound server while espeak-ng starts.
    m_output.prepare();
    const std::expected<int, QString> rate = outputRate();
    if (!rate) {
        QMetaObject::invokeMethod(this, [this, id, message = rate.error()] { emit didFail(id, message); }, Qt::QueuedConnection);
        return;
    }
    // The output opens its stream off this thread; a sound server that refuses it or does not
    // answer fails this utterance when it is known.
    QPointer<EspeakSynthesizer> self(this);
    const auto stream = m_output.start(*rate, QString(), [self, id](AudioOutput::StreamId, AudioOutput::Error error) {
        // From the output's opener thread: posted to the application and the synthesizer checked
        // on the main thread, which may destroy it at any moment before.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, id, message = AudioOutput::description(error)] {
            if (self && self->m_current && self->m_current->id == id) {
                self->m_current->cancelled = true;
                self->endCurrent();
                emit self->didFail(id, message);
            }
        }, Qt::QueuedConnection);
    });
    if (!stream) {
        QMetaObject::invokeMethod(this, [this, id, message = AudioOutput::description(stream.error())] { emit didFail(id, message); },
                                  Qt::QueuedConnection);
        return;
    }
    auto job = std::make_shared<Job>();
    job->id = id;
    job->stream = *stream;
    job->utterance = utterance;
    m_current = job;
    m_paused = false;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->pending = job;
    }
    m_worker->wake.notify_all();
    m_pollTimer = m_clock.repeating(std::chrono::milliseconds(20), [this] { poll(); });
}

void EspeakSynthesizer::runWorker()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_worker->mutex);
            m_worker->wake.wait(lock, [this] { return m_worker->quit || m_worker->pending; });
            if (m_worker->quit)
                return;
            job = std::move(m_worker->pending);
        }
        if (job->cancelled)
            continue;
        const auto made = speakPieces(*job);
        if (job->cancelled)
            continue;
        if (!made) {
            QMetaObject::invokeMethod(this, [this, id = job->id, message = made.error()] {
                if (m_current && m_current->id == id) {
                    endCurrent();
                    emit didFail(id, message);
                }
            }, Qt::QueuedConnection);
            continue;
        }
        const UtteranceId id = job->id;
        m_output.finish(job->stream, [this, id] {
            // On the sound server's thread: hand the end over to the owner's thread.
            QMetaObject::invokeMethod(this, [this, id] { onDrained(id); }, Qt::QueuedConnection);
        });
    }
}

std::expected<qint64, QString> EspeakSynthesizer::speakPieces(Job& job)
{
    const QString& text = job.utterance.text;
    const qint64 ahead = qint64(secondsAhead * outputRate().value_or(22050));
    qint64 made = 0;
    for (qsizetype from = 0; from < text.size();) {
        if (!m_output.waitForRoom(job.stream, ahead, job.cancelled))
            return made;
        const qsizetype end = pieceEnd(text, from);
        Utterance piece = job.utterance;
        piece.text = text.mid(from, end - from);
        const auto samples = synthesize(piece, [&](const std::vector<float>& block, const std::vector<WordMark>& words) {
            if (job.cancelled)
                return false;
            if (!words.empty()) {
                std::lock_guard lock(job.marksMutex);
                for (const WordMark& word : words)
                    job.marks.push_back({word.sample + made, word.start + from, word.length});
            }
            for (const float sample : block)
                job.peak = std::max(job.peak, std::abs(sample));
            m_output.enqueue(job.stream, block.data(), block.size());
            return !job.cancelled.load();
        });
        if (!samples)
            return samples;
        made += *samples;
        from = end;
    }
    return made;
}

void EspeakSynthesizer::poll()
{
    if (!m_current)
        return;
    const std::shared_ptr<Job> job = m_current;
    const qint64 played = m_output.playedFrames();
    if (!job->started && (played > 0 || m_output.queuedFrames() > 0)) {
        job->started = true;
        emit didStart(job->id);
        if (m_current != job)
            return;
    }
    std::vector<WordMark> due;
    {
        std::lock_guard lock(job->marksMutex);
        while (job->nextMark < job->marks.size() && job->marks[job->nextMark].sample <= played)
            due.push_back(job->marks[job->nextMark++]);
        // The words reported are dropped: the list holds only those still ahead of playback.
        if (job->nextMark >= 1024) {
            job->marks.erase(job->marks.begin(), job->marks.begin() + std::ptrdiff_t(job->nextMark));
            job->nextMark = 0;
        }
    }
    const qsizetype total = job->utterance.text.size();
    for (const WordMark& word : due) {
        emit willSpeakRange(job->id, word.start, word.length, total);
        if (m_current != job)
            return;
    }
}

void EspeakSynthesizer::onDrained(UtteranceId id)
{
    if (!m_current || m_current->id != id)
        return;
    poll();
    if (!m_current || m_current->id != id)
        return;
    if (!m_current->started)
        emit didStart(id);
    // What was heard, for whoever looks at the output: a silent reading shows here as a level
    // of 0, a reading cut short as fewer samples than its text takes.
    StdoutLog::line(QStringLiteral("ReadAloud"), QStringLiteral("The system voice played %1 samples at %2 Hz, peak level %3")
                                                     .arg(m_output.queuedFrames())
                                                     .arg(m_output.sampleRate())
                                                     .arg(double(m_current->peak), 0, 'f', 2));
    const AudioOutput::StreamId stream = m_current->stream;
    endCurrent();
    m_output.stop(stream);
    emit didFinish(id);
}

void EspeakSynthesizer::endCurrent()
{
    m_current.reset();
    m_paused = false;
    if (m_pollTimer) {
        m_clock.cancel(m_pollTimer);
        m_pollTimer = 0;
    }
}

void EspeakSynthesizer::pause()
{
    if (!m_current || m_paused)
        return;
    m_paused = true;
    m_output.pause();
    emit didPause(m_current->id);
}

void EspeakSynthesizer::resume()
{
    if (!m_current || !m_paused)
        return;
    m_paused = false;
    m_output.resume();
    emit didContinue(m_current->id);
}

void EspeakSynthesizer::stop()
{
    if (!m_current)
        return;
    const std::shared_ptr<Job> job = m_current;
    job->cancelled = true;
    endCurrent();
    m_output.stop(job->stream);
    emit didCancel(job->id);
}

#include "moc_EspeakSynthesizer.cpp"
