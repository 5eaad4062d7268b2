#include "Assistant/PendingActionStore.h"

#include "Assistant/AssistantFiles.h"
#include "Assistant/RawValues.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <array>

namespace {
constexpr std::array<const char*, 4> kKinds{"event", "reminder", "message", "email"};
constexpr std::array<const char*, 7> kStatuses{"pending", "approved", "rejected", "expired", "committed", "handed_off", "failed"};

// A key that may be absent: missing and null both mean absent; any other type fails.
template <class T>
bool optionalField(const QJsonObject& o, const char* key, std::optional<T>& out,
                   const std::function<std::optional<T>(const QJsonValue&)>& read)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    out = read(v);
    return out.has_value();
}

std::optional<QString> stringOf(const QJsonValue& v) { return v.isString() ? std::optional(v.toString()) : std::nullopt; }
std::optional<qint64> integerOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}
std::optional<QStringList> stringListOf(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        out << e.toString();
    }
    return out;
}
}

namespace PendingActionKinds {
QString rawValue(PendingActionKind kind) { return QLatin1String(kKinds[size_t(kind)]); }
std::optional<PendingActionKind> fromRaw(const QString& raw) { return RawValues::parse<PendingActionKind>(kKinds, raw); }
QList<PendingActionKind> allCases()
{
    return {PendingActionKind::event, PendingActionKind::reminder, PendingActionKind::message, PendingActionKind::email};
}
}
namespace PendingActionStatuses {
QString rawValue(PendingActionStatus status) { return QLatin1String(kStatuses[size_t(status)]); }
std::optional<PendingActionStatus> fromRaw(const QString& raw) { return RawValues::parse<PendingActionStatus>(kStatuses, raw); }
}

QJsonObject PendingAction::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("kind"), PendingActionKinds::rawValue(kind));
    o.insert(QStringLiteral("title"), title);
    if (start)
        o.insert(QStringLiteral("start"), AssistantFiles::dateText(*start));
    if (durationMinutes)
        o.insert(QStringLiteral("durationMinutes"), double(*durationMinutes));
    if (due)
        o.insert(QStringLiteral("due"), AssistantFiles::dateText(*due));
    if (body)
        o.insert(QStringLiteral("body"), *body);
    if (recipientName)
        o.insert(QStringLiteral("recipientName"), *recipientName);
    o.insert(QStringLiteral("sourceNoteIDs"), QJsonArray::fromStringList(sourceNoteIDs));
    o.insert(QStringLiteral("tainted"), tainted);
    o.insert(QStringLiteral("surface"), surface);
    o.insert(QStringLiteral("engine"), engine);
    o.insert(QStringLiteral("createdAt"), AssistantFiles::dateText(createdAt));
    o.insert(QStringLiteral("status"), PendingActionStatuses::rawValue(status));
    return o;
}

std::optional<PendingAction> PendingAction::fromJson(const QJsonObject& o)
{
    PendingAction a;
    const auto id = stringOf(o.value(QStringLiteral("id")));
    const auto kind = stringOf(o.value(QStringLiteral("kind"))).and_then(PendingActionKinds::fromRaw);
    const auto title = stringOf(o.value(QStringLiteral("title")));
    const auto notes = stringListOf(o.value(QStringLiteral("sourceNoteIDs")));
    const QJsonValue tainted = o.value(QStringLiteral("tainted"));
    const auto surface = stringOf(o.value(QStringLiteral("surface")));
    const auto engine = stringOf(o.value(QStringLiteral("engine")));
    const auto createdAt = AssistantFiles::parseDate(o.value(QStringLiteral("createdAt")));
    const auto status = stringOf(o.value(QStringLiteral("status"))).and_then(PendingActionStatuses::fromRaw);
    if (!id || !kind || !title || !notes || !tainted.isBool() || !surface || !engine || !createdAt || !status)
        return std::nullopt;
    a.id = *id;
    a.kind = *kind;
    a.title = *title;
    a.sourceNoteIDs = *notes;
    a.tainted = tainted.toBool();
    a.surface = *surface;
    a.engine = *engine;
    a.createdAt = *createdAt;
    a.status = *status;
    const bool ok = optionalField<QDateTime>(o, "start", a.start, AssistantFiles::parseDate)
                    && optionalField<qint64>(o, "durationMinutes", a.durationMinutes, integerOf)
                    && optionalField<QDateTime>(o, "due", a.due, AssistantFiles::parseDate)
                    && optionalField<QString>(o, "body", a.body, stringOf)
                    && optionalField<QString>(o, "recipientName", a.recipientName, stringOf);
    return ok ? std::optional(a) : std::nullopt;
}

PendingActionStore::PendingActionStore(QObject* parent)
    : PendingActionStore(QDir(AssistantFiles::assistantDirectoryURL()).filePath(QLatin1String(fileName)), parent)
{
}

PendingActionStore::PendingActionStore(const QString& fileURL, QObject* parent) : QObject(parent), m_fileURL(fileURL)
{
    m_actions = AssistantFiles::loadList<PendingAction>(m_fileURL, PendingAction::fromJson);
}

PendingActionStore& PendingActionStore::shared() { return SharedRegistry::get<PendingActionStore>(); }

void PendingActionStore::setActions(const QList<PendingAction>& actions)
{
    m_actions = actions;
    emit actionsChanged();
}

bool PendingActionStore::isOlderThanMaxAge(const QDateTime& createdAt, const QDateTime& now)
{
    return createdAt.msecsTo(now) > maxAgeSeconds * 1000;
}

QList<PendingAction> PendingActionStore::pendingActions(const QDateTime& now) const
{
    QList<PendingAction> out;
    for (const PendingAction& a : m_actions)
        if (a.status == PendingActionStatus::pending && !isOlderThanMaxAge(a.createdAt, now))
            out.append(a);
    return out;
}

std::optional<PendingAction> PendingActionStore::action(const QString& id) const
{
    return AssistantFiles::copyWithID(m_actions, id);
}

void PendingActionStore::add(const PendingAction& action)
{
    m_actions.prepend(action);
    emit actionsChanged();
    save();
}

std::optional<PendingAction> PendingActionStore::update(const QString& id, const std::function<void(PendingAction&)>& change)
{
    PendingAction* a = AssistantFiles::firstWithID(m_actions, id);
    if (!a)
        return std::nullopt;
    change(*a);
    const PendingAction copy = *a;
    emit actionsChanged();
    save();
    return copy;
}

void PendingActionStore::pruneResolved(const QDateTime& now)
{
    const qsizetype before = m_actions.size();
    m_actions.removeIf([&](const PendingAction& a) {
        return a.status != PendingActionStatus::pending && isOlderThanMaxAge(a.createdAt, now);
    });
    if (m_actions.size() != before) {
        emit actionsChanged();
        save();
    }
}

void PendingActionStore::save()
{
    AssistantFiles::saveList(m_actions, m_fileURL, QStringLiteral("Could not save pending assistant actions: "));
}

#include "moc_PendingActionStore.cpp"
