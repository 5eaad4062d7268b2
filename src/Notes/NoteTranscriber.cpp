#include "Notes/NoteTranscriber.h"

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechPieceRecognizer.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Meetings/MeetingTranscription.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/SharedRegistry.h"

#include <QPointer>

namespace {

void log(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(QStringLiteral("[NoteTranscriber] ") + message, level, QStringLiteral("Notes"));
}
}

NoteTranscriber::Recognizer NoteTranscriber::parakeet(ParakeetSTTEngine& engine)
{
    using Engine = ParakeetSTTEngine;
    QPointer<Engine> e(&engine);
    Recognizer r;
    r.name = Engine::engineName();
    r.isLoaded = [e] { return e && e->isLoaded(); };
    r.isAvailable = [] { return !Engine::modelFilePath(Engine::ParakeetModelVersion::v3).isEmpty(); };
    r.load = [e](std::function<void(std::optional<QString>)> done) {
        if (!e) {
            done(QStringLiteral("The speech engine is gone"));
            return;
        }
        e->loadModel(Engine::ParakeetModelVersion::v3, {}, [done](Engine::Result<void> loaded) {
            done(loaded ? std::nullopt : std::optional<QString>(loaded.error().description()));
        });
    };
    r.withWordTimings = [e](const QString& path, std::function<void(std::expected<Recognizer::WordTimings, QString>)> done) {
        if (!e) {
            done(std::unexpected(QStringLiteral("The speech engine is gone")));
            return;
        }
        e->transcribeWithWordTimings(path, [done](Engine::Result<Engine::WordTimings> result) {
            if (!result)
                done(std::unexpected(result.error().description()));
            else
                done(Recognizer::WordTimings{result->text, result->words});
        });
    };
    r.plainText = [e](const QString& path, std::function<void(std::expected<QString, QString>)> done) {
        if (!e) {
            done(std::unexpected(QStringLiteral("The speech engine is gone")));
            return;
        }
        e->transcribe(path, [done](Engine::Result<QString> result) {
            if (!result)
                done(std::unexpected(result.error().description()));
            else
                done(*result);
        });
    };
    return r;
}

NoteTranscriber::Recognizer NoteTranscriber::system()
{
    Recognizer r;
    r.name = MeetingTranscription::systemRecognizerName();
    r.isLoaded = [] { return true; };
    r.load = [](std::function<void(std::optional<QString>)> done) { done(std::nullopt); };
    r.withWordTimings = [](const QString& path, std::function<void(std::expected<Recognizer::WordTimings, QString>)> done) {
        // Word times from pocketsphinx, read as pieces at pauses and joined again.
        SpeechPieceRecognizer::make(SpeechPieceRecognizer::Kind::system)->recognizeFile(path, [done](std::expected<SpeechPieceRecognizer::Pieces, QString> pieces) {
            if (!pieces)
                return done(std::unexpected(pieces.error()));
            Recognizer::WordTimings timed{SpeechPieceRecognizer::joinedText(*pieces), {}};
            for (const TimedSegment& piece : *pieces)
                timed.words += piece.words;
            done(timed);
        });
    };
    r.plainText = [](const QString& path, std::function<void(std::expected<QString, QString>)> done) {
        SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> text) {
            text ? done(*text) : done(std::unexpected(SystemSpeechRecognizer::description(text.error())));
        });
    };
    return r;
}

NoteTranscriber::NoteTranscriber(NoteStore& store, Recognizer recognizer, std::optional<Recognizer> fallback, QObject* parent)
    : QObject(parent), m_store(store), m_recognizer(std::move(recognizer)), m_fallback(std::move(fallback))
{
}

NoteTranscriber& NoteTranscriber::shared()
{
    return SharedRegistry::get<NoteTranscriber>(
        [] { return std::make_unique<NoteTranscriber>(NoteStore::shared(), parakeet(ParakeetSTTEngine::shared()), system()); });
}

bool NoteTranscriber::handOver(qint64 persistentId, const QString& audioPath, const QString& reason)
{
    if (!m_fallback)
        return false;
    log(QStringLiteral("Note %1: %2; the %3 recognizer hears it").arg(persistentId).arg(reason, m_fallback->name), DebugConsole::LogLevel::warning);
    withTimings(persistentId, audioPath, *m_fallback);
    return true;
}

QString NoteTranscriber::failureText(const QString& reason)
{
    static const QString prefix = QStringLiteral("Transcription failed: ");
    QString why = reason.trimmed();
    while (why.startsWith(prefix))
        why = why.mid(prefix.size()).trimmed();
    if (why.isEmpty())
        why = QStringLiteral("no reason was given");
    return prefix + why;
}

void NoteTranscriber::transcribe(qint64 persistentId, const QString& audioPath)
{
    m_running.insert(persistentId);
    emit isTranscribingChanged(persistentId);
    m_store.update(persistentId, [](Meeting& note) {
        note.processingStateRaw = QStringLiteral("processing");
        note.processingStatus.clear();
    });
    QPointer<NoteTranscriber> self(this);
    // A model that is not on disk is not fetched for a note.
    if (!m_recognizer.isLoaded() && m_recognizer.isAvailable && !m_recognizer.isAvailable()) {
        const QString reason = QStringLiteral("the %1 model is not downloaded").arg(m_recognizer.name);
        if (handOver(persistentId, audioPath, reason))
            return;
        log(QStringLiteral("Note %1: the speech model is not available").arg(persistentId), DebugConsole::LogLevel::error);
        finish(persistentId, [reason](Meeting& note) {
            note.processingStateRaw = QStringLiteral("failed");
            note.processingStatus = failureText(reason);
        });
        return;
    }
    auto afterLoad = [self, persistentId, audioPath](std::optional<QString> loadError) {
        if (!self)
            return;
        if (!self->m_recognizer.isLoaded()) {
            const QString reason = loadError.value_or(QStringLiteral("the %1 model is not loaded").arg(self->m_recognizer.name));
            if (self->handOver(persistentId, audioPath, QStringLiteral("the speech model did not load")))
                return;
            log(QStringLiteral("Note %1: the speech model is not available").arg(persistentId), DebugConsole::LogLevel::error);
            self->finish(persistentId, [reason](Meeting& note) {
                note.processingStateRaw = QStringLiteral("failed");
                note.processingStatus = failureText(reason);
            });
            return;
        }
        self->withTimings(persistentId, audioPath, self->m_recognizer);
    };
    if (m_recognizer.isLoaded())
        afterLoad(std::nullopt);
    else
        m_recognizer.load(afterLoad);
}

void NoteTranscriber::withTimings(qint64 persistentId, const QString& audioPath, const Recognizer& recognizer)
{
    QPointer<NoteTranscriber> self(this);
    const QString engine = recognizer.name;
    const bool isFallback = m_fallback && &recognizer == &*m_fallback;
    auto plainText = recognizer.plainText;
    recognizer.withWordTimings(audioPath, [self, persistentId, audioPath, engine, isFallback, plainText](std::expected<Recognizer::WordTimings, QString> timed) {
        if (!self)
            return;
        if (timed) {
            const bool hasText = !timed->text.isEmpty();
            if (hasText) {
                TimedWordStorage::save(timed->words, audioPath);
                emit self->wordsStored(persistentId, audioPath, timed->words);
            }
            log(QStringLiteral("Note %1: %2 characters, %3 timed words").arg(persistentId).arg(timed->text.size()).arg(timed->words.size()),
                DebugConsole::LogLevel::success);
            self->finish(persistentId, [hasText, text = timed->text, engine](Meeting& note) {
                if (hasText) {
                    note.transcriptText = text;
                    note.sttEngineUsed = engine;
                }
                note.processingStateRaw = QStringLiteral("completed");
                note.processingStatus.clear();
            });
            return;
        }
        // Without word timings, plain text will do.
        plainText(audioPath, [self, persistentId, audioPath, engine, isFallback](std::expected<QString, QString> plain) {
            if (!self)
                return;
            if (!plain) {
                if (!isFallback && self->handOver(persistentId, audioPath, QStringLiteral("the speech model could not transcribe it")))
                    return;
                log(QStringLiteral("Note %1: transcription failed").arg(persistentId), DebugConsole::LogLevel::error);
                self->finish(persistentId, [reason = plain.error()](Meeting& note) {
                    note.processingStateRaw = QStringLiteral("failed");
                    note.processingStatus = failureText(reason);
                });
                return;
            }
            log(QStringLiteral("Note %1: %2 characters without word timings").arg(persistentId).arg(plain->size()), DebugConsole::LogLevel::success);
            self->finish(persistentId, [text = *plain, engine](Meeting& note) {
                if (!text.isEmpty()) {
                    note.transcriptText = text;
                    note.sttEngineUsed = engine;
                }
                note.processingStateRaw = QStringLiteral("completed");
                note.processingStatus.clear();
            });
        });
    });
}

void NoteTranscriber::finish(qint64 persistentId, const std::function<void(Meeting&)>& change)
{
    m_store.update(persistentId, change); // a note deleted meanwhile is simply gone
    m_running.remove(persistentId);
    emit isTranscribingChanged(persistentId);
}

#include "moc_NoteTranscriber.cpp"
