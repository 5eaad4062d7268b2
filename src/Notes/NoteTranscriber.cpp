#include "Notes/NoteTranscriber.h"

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/SharedRegistry.h"

#include <QPointer>

namespace {
const QString kEngineName = QStringLiteral("Parakeet");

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
    r.isLoaded = [e] { return e && e->isLoaded(); };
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

NoteTranscriber::NoteTranscriber(NoteStore& store, Recognizer recognizer, QObject* parent)
    : QObject(parent), m_store(store), m_recognizer(std::move(recognizer))
{
}

NoteTranscriber& NoteTranscriber::shared()
{
    return SharedRegistry::get<NoteTranscriber>(
        [] { return std::make_unique<NoteTranscriber>(NoteStore::shared(), parakeet(ParakeetSTTEngine::shared())); });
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
    auto afterLoad = [self, persistentId, audioPath](std::optional<QString> loadError) {
        if (!self)
            return;
        if (!self->m_recognizer.isLoaded()) {
            const QString reason = loadError.value_or(QStringLiteral("the Parakeet model is not loaded"));
            log(QStringLiteral("Note %1: the speech model is not available").arg(persistentId), DebugConsole::LogLevel::error);
            self->finish(persistentId, [reason](Meeting& note) {
                note.processingStateRaw = QStringLiteral("failed");
                note.processingStatus = failureText(reason);
            });
            return;
        }
        self->withTimings(persistentId, audioPath);
    };
    if (m_recognizer.isLoaded())
        afterLoad(std::nullopt);
    else
        m_recognizer.load(afterLoad);
}

void NoteTranscriber::withTimings(qint64 persistentId, const QString& audioPath)
{
    QPointer<NoteTranscriber> self(this);
    m_recognizer.withWordTimings(audioPath, [self, persistentId, audioPath](std::expected<Recognizer::WordTimings, QString> timed) {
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
            self->finish(persistentId, [hasText, text = timed->text](Meeting& note) {
                if (hasText) {
                    note.transcriptText = text;
                    note.sttEngineUsed = kEngineName;
                }
                note.processingStateRaw = QStringLiteral("completed");
                note.processingStatus.clear();
            });
            return;
        }
        // Without word timings, plain text will do.
        self->m_recognizer.plainText(audioPath, [self, persistentId](std::expected<QString, QString> plain) {
            if (!self)
                return;
            if (!plain) {
                log(QStringLiteral("Note %1: transcription failed").arg(persistentId), DebugConsole::LogLevel::error);
                self->finish(persistentId, [reason = plain.error()](Meeting& note) {
                    note.processingStateRaw = QStringLiteral("failed");
                    note.processingStatus = failureText(reason);
                });
                return;
            }
            log(QStringLiteral("Note %1: %2 characters without word timings").arg(persistentId).arg(plain->size()), DebugConsole::LogLevel::success);
            self->finish(persistentId, [text = *plain](Meeting& note) {
                if (!text.isEmpty()) {
                    note.transcriptText = text;
                    note.sttEngineUsed = kEngineName;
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
