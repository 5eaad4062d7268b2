#include "Canvas/CanvasNoteLink.h"

#include "Notes/NoteStore.h"
#include "Platform/RecordStore.h"

CanvasNoteLink::CanvasNoteLink(NoteStore& store, QString noteID, QObject* parent) : QObject(parent), m_store(store), m_noteID(std::move(noteID))
{
    connect(&m_store, &NoteStore::changed, this, &CanvasNoteLink::changed);
}

std::optional<Meeting> CanvasNoteLink::note() const
{
    if (m_noteID.isEmpty())
        return std::nullopt;
    FetchDescriptor fetch;
    fetch.predicate = Predicate::equals(QStringLiteral("id"), m_noteID);
    fetch.limit = 1;
    auto rows = m_store.context().fetch<Meeting>(fetch);
    if (!rows || rows->empty())
        return std::nullopt;
    return std::move(rows->front());
}

bool CanvasNoteLink::update(const std::function<void(Meeting&)>& change)
{
    const std::optional<Meeting> found = note();
    return found && m_store.update(found->persistentId, change);
}

#include "moc_CanvasNoteLink.cpp"
