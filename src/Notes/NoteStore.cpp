#include "Notes/NoteStore.h"

#include "Base/DebugConsole.h"
#include "Platform/RecordStore.h"
#include "Platform/SharedRegistry.h"
#include "Store/ModelContainer.h"

namespace {
void logFailure(const QString& what, qint64 persistentId, const Database::Failure& failure)
{
    DebugConsole::shared().log(QStringLiteral("[Notes] %1 of note %2 failed: %3").arg(what).arg(persistentId).arg(failure.text()),
                               DebugConsole::LogLevel::error, QStringLiteral("Notes"));
}
}

NoteStore::NoteStore(RecordStore& context, QObject* parent) : QObject(parent), m_context(context)
{
    connect(&m_context, &RecordStore::changed, this, [this](const QString& entity) {
        if (entity == Meeting::recordSchema().entity)
            emit changed();
    });
}

NoteStore& NoteStore::shared()
{
    return SharedRegistry::get<NoteStore>([] { return std::make_unique<NoteStore>(ModelContainer::shared().mainContext()); });
}

std::vector<Meeting> NoteStore::notes() const
{
    FetchDescriptor fetch;
    fetch.predicate = Predicate::isNull(QStringLiteral("deletedAt")) && Predicate::equals(QStringLiteral("isArchived"), false);
    fetch.sortBy = {SortDescriptor{QStringLiteral("createdAt"), false}};
    auto rows = m_context.fetch<Meeting>(fetch);
    if (!rows) {
        logFailure(QStringLiteral("Reading the list"), 0, rows.error());
        return {};
    }
    return std::move(*rows);
}

std::optional<Meeting> NoteStore::note(qint64 persistentId) const
{
    if (persistentId <= 0)
        return std::nullopt;
    FetchDescriptor fetch;
    fetch.predicate = Predicate::identity(persistentId);
    fetch.limit = 1;
    auto rows = m_context.fetch<Meeting>(fetch);
    if (!rows || rows->empty())
        return std::nullopt;
    return std::move(rows->front());
}

bool NoteStore::update(qint64 persistentId, const std::function<void(Meeting&)>& change)
{
    std::optional<Meeting> stored = note(persistentId);
    if (!stored)
        return false;
    const QVariantMap before = stored->recordValues();
    change(*stored);
    const QVariantMap after = stored->recordValues();
    QVariantMap changedValues;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changedValues.insert(it.key(), it.value());
    if (changedValues.isEmpty())
        return true;
    if (auto done = m_context.updateValues(Meeting::recordSchema(), persistentId, changedValues); !done)
        logFailure(QStringLiteral("Saving"), persistentId, done.error());
    return true;
}

std::optional<qint64> NoteStore::insert(Meeting note)
{
    note.persistentId = 0;
    if (auto done = m_context.insert(note); !done) {
        logFailure(QStringLiteral("Adding"), 0, done.error());
        return std::nullopt;
    }
    return note.persistentId;
}

void NoteStore::remove(qint64 persistentId)
{
    if (auto done = m_context.deleteRow(Meeting::recordSchema(), persistentId); !done)
        logFailure(QStringLiteral("Deleting"), persistentId, done.error());
}

#include "moc_NoteStore.cpp"
