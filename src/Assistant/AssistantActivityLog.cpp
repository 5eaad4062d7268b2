#include "Assistant/AssistantActivityLog.h"

#include "Assistant/AssistantFiles.h"
#include "Assistant/RawValues.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <array>

namespace {
constexpr std::array<const char*, 12> kStatuses{"proposed", "approved", "rejected", "expired", "committed", "handed_off",
                                                "replaced", "copied",   "undone",   "completed", "refused",  "failed"};
}

namespace AssistantLogStatuses {
QString rawValue(AssistantLogStatus status) { return QLatin1String(kStatuses[size_t(status)]); }
std::optional<AssistantLogStatus> fromRaw(const QString& raw) { return RawValues::parse<AssistantLogStatus>(kStatuses, raw); }
}

QJsonObject AssistantLogEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("createdAt"), AssistantFiles::dateText(createdAt));
    o.insert(QStringLiteral("updatedAt"), AssistantFiles::dateText(updatedAt));
    o.insert(QStringLiteral("actionID"), actionID);
    o.insert(QStringLiteral("surface"), surface);
    o.insert(QStringLiteral("engine"), engine);
    o.insert(QStringLiteral("status"), AssistantLogStatuses::rawValue(status));
    o.insert(QStringLiteral("summary"), summary);
    if (detail)
        o.insert(QStringLiteral("detail"), *detail);
    if (pendingID)
        o.insert(QStringLiteral("pendingID"), *pendingID);
    o.insert(QStringLiteral("sourceNoteIDs"), QJsonArray::fromStringList(sourceNoteIDs));
    o.insert(QStringLiteral("undoable"), undoable);
    return o;
}

std::optional<AssistantLogEntry> AssistantLogEntry::fromJson(const QJsonObject& o)
{
    auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    };
    AssistantLogEntry e;
    const auto id = text("id"), actionID = text("actionID"), surface = text("surface"), engine = text("engine"),
               summary = text("summary");
    const auto status = text("status").and_then(AssistantLogStatuses::fromRaw);
    const auto createdAt = AssistantFiles::parseDate(o.value(QStringLiteral("createdAt")));
    const auto updatedAt = AssistantFiles::parseDate(o.value(QStringLiteral("updatedAt")));
    const QJsonValue notes = o.value(QStringLiteral("sourceNoteIDs"));
    const QJsonValue undoable = o.value(QStringLiteral("undoable"));
    if (!id || !actionID || !surface || !engine || !summary || !status || !createdAt || !updatedAt || !notes.isArray()
        || !undoable.isBool())
        return std::nullopt;
    for (const QJsonValue& n : notes.toArray()) {
        if (!n.isString())
            return std::nullopt;
        e.sourceNoteIDs << n.toString();
    }
    if (!JsonCodec::optionalString(o, QStringLiteral("detail"), e.detail)
        || !JsonCodec::optionalString(o, QStringLiteral("pendingID"), e.pendingID))
        return std::nullopt;
    e.id = *id;
    e.actionID = *actionID;
    e.surface = *surface;
    e.engine = *engine;
    e.summary = *summary;
    e.status = *status;
    e.createdAt = *createdAt;
    e.updatedAt = *updatedAt;
    e.undoable = undoable.toBool();
    return e;
}

AssistantActivityLog::AssistantActivityLog(QObject* parent)
    : AssistantActivityLog(QDir(AssistantFiles::assistantDirectoryURL()).filePath(QLatin1String(fileName)),
                           defaultMaxEntries, parent)
{
}

AssistantActivityLog::AssistantActivityLog(const QString& fileURL, int maxEntries, QObject* parent)
    : QObject(parent), m_fileURL(fileURL), m_maxEntries(maxEntries)
{
    m_entries = AssistantFiles::loadList<AssistantLogEntry>(m_fileURL, AssistantLogEntry::fromJson);
    // Undo records do not outlive the app that made them.
    for (AssistantLogEntry& e : m_entries)
        e.undoable = false;
}

AssistantActivityLog& AssistantActivityLog::shared() { return SharedRegistry::get<AssistantActivityLog>(); }

void AssistantActivityLog::setEntries(const QList<AssistantLogEntry>& entries)
{
    m_entries = entries;
    emit entriesChanged();
}

void AssistantActivityLog::add(const AssistantLogEntry& entry)
{
    m_entries.prepend(entry);
    if (m_entries.size() > m_maxEntries)
        m_entries.resize(std::max(0, m_maxEntries));
    emit entriesChanged();
    save();
}

std::optional<AssistantLogEntry> AssistantActivityLog::entry(const QString& id) const
{
    return AssistantFiles::copyWithID(m_entries, id);
}

std::optional<AssistantLogEntry> AssistantActivityLog::update(const QString& id,
                                                              const std::function<void(AssistantLogEntry&)>& change)
{
    AssistantLogEntry* e = AssistantFiles::firstWithID(m_entries, id);
    if (!e)
        return std::nullopt;
    change(*e);
    const AssistantLogEntry copy = *e;
    emit entriesChanged();
    save();
    return copy;
}

void AssistantActivityLog::save()
{
    AssistantFiles::saveList(m_entries, m_fileURL, QStringLiteral("Could not save assistant activity log: "));
}

#include "moc_AssistantActivityLog.cpp"
