#include "Study/StudyToolGenerations.h"

#include "Base/DebugConsole.h"
#include "Notes/NoteStore.h"
#include "Platform/SharedRegistry.h"
#include "Study/StudyAIService.h"
#include "Study/StudyRecordStore.h"

#include <QPointer>

QString StudyToolGenerations::missingSourceMessage() { return QStringLiteral("Add a transcript or notes to this note first."); }

StudyToolGenerations::StudyToolGenerations(NoteStore& store, StudyGenerating& service, QObject* parent)
    : QObject(parent), m_store(store), m_service(service)
{
}

StudyToolGenerations& StudyToolGenerations::shared()
{
    return SharedRegistry::get<StudyToolGenerations>([] { return std::make_unique<StudyToolGenerations>(NoteStore::shared(), StudyAIService::shared()); });
}

std::optional<QString> StudyToolGenerations::message(qint64 persistentId) const
{
    if (!m_messages.contains(persistentId))
        return std::nullopt;
    return m_messages.value(persistentId);
}

void StudyToolGenerations::clearMessage(qint64 persistentId)
{
    if (m_messages.remove(persistentId))
        emit stateChanged(persistentId);
}

void StudyToolGenerations::setMessage(qint64 persistentId, const QString& text)
{
    m_messages.insert(persistentId, text);
    emit stateChanged(persistentId);
}

void StudyToolGenerations::generate(qint64 persistentId, ToolID tool)
{
    if (m_running.contains(persistentId))
        return;
    (void)start(persistentId, tool);
}

void StudyToolGenerations::generateAll(qint64 persistentId)
{
    if (m_running.contains(persistentId))
        return;
    m_queued.insert(persistentId, {ToolID::quiz, ToolID::flashcards, ToolID::mindMap});
    advance(persistentId);
}

void StudyToolGenerations::advance(qint64 persistentId)
{
    // A step that does not start (no source) has ended at once: the next one follows. A step
    // may also end inside `start` (a completion that comes at once); the loop then finds the
    // queue emptied by that step's own `advance`.
    while (!m_running.contains(persistentId) && m_queued.contains(persistentId)) {
        QList<ToolID> steps = m_queued.take(persistentId);
        if (steps.isEmpty())
            return;
        const ToolID next = steps.takeFirst();
        if (!steps.isEmpty())
            m_queued.insert(persistentId, steps);
        (void)start(persistentId, next);
    }
}

bool StudyToolGenerations::start(qint64 persistentId, ToolID tool)
{
    const std::optional<Meeting> note = m_store.note(persistentId);
    if (!note)
        return false;
    if (note->transcriptText.isEmpty() && note->notes.isEmpty()) {
        setMessage(persistentId, missingSourceMessage());
        return false;
    }
    m_running.insert(persistentId, tool);
    m_messages.remove(persistentId);
    emit stateChanged(persistentId);
    DebugConsole::shared().log(QStringLiteral("Generating %1 for a note").arg(ToolIDs::rawValue(tool)), DebugConsole::LogLevel::info, QStringLiteral("Study"));
    QPointer<StudyToolGenerations> self(this);
    auto fail = [self, persistentId](const StudyAIFailure& failure) {
        if (!self)
            return;
        self->setMessage(persistentId, describe(failure));
        self->finished(persistentId);
    };
    switch (tool) {
    case ToolID::quiz:
        m_service.generateQuiz(*note, questionCount, [self, persistentId, fail](std::expected<TranscriptionQuiz, StudyAIFailure> result) {
            if (!result)
                return fail(result.error());
            if (self)
                self->store(persistentId, ToolID::quiz, *result);
        });
        break;
    case ToolID::flashcards:
        m_service.generateFlashcards(*note, cardCount, [self, persistentId, fail](std::expected<TranscriptionFlashcards, StudyAIFailure> result) {
            if (!result)
                return fail(result.error());
            if (self)
                self->store(persistentId, ToolID::flashcards, *result);
        });
        break;
    case ToolID::mindMap:
        m_service.generateMindMap(*note, [self, persistentId, fail](std::expected<TranscriptionMindMap, StudyAIFailure> result) {
            if (!result)
                return fail(result.error());
            if (self)
                self->store(persistentId, ToolID::mindMap, *result);
        });
        break;
    case ToolID::dynamicCanvas:
    case ToolID::excalidraw:
        m_running.remove(persistentId);
        emit stateChanged(persistentId);
        return false;
    }
    return true;
}

template <class Record>
void StudyToolGenerations::store(qint64 persistentId, ToolID tool, const Record& record)
{
    const StudyRecordStore::Outcome outcome = StudyRecordStore::store(m_store, persistentId, record, tool);
    if (outcome.noteGone) // deleted while its material was generated: the result has nowhere to go
        DebugConsole::shared().log(QStringLiteral("Generated %1 dropped: its note is gone").arg(ToolIDs::rawValue(tool)),
                                   DebugConsole::LogLevel::info, QStringLiteral("Study"));
    else if (!outcome.message.isEmpty())
        m_messages.insert(persistentId, outcome.message);
    finished(persistentId);
}

void StudyToolGenerations::finished(qint64 persistentId)
{
    m_running.remove(persistentId);
    emit stateChanged(persistentId);
    advance(persistentId);
}

#include "moc_StudyToolGenerations.cpp"
