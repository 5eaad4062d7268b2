#include "AutoComplete/UserEntityProfile.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace {
constexpr std::array<const char*, 5> kKinds{"person", "organization", "place", "email", "date"};
}

QString UserEntityProfile::EntityRecord::rawValue(Kind kind) { return QLatin1String(kKinds[size_t(kind)]); }

std::optional<UserEntityProfile::EntityRecord::Kind> UserEntityProfile::EntityRecord::kindFromRaw(const QString& raw)
{
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (raw == QLatin1String(kKinds[i]))
            return Kind(i);
    return std::nullopt;
}

QList<UserEntityProfile::EntityRecord::Kind> UserEntityProfile::EntityRecord::allKinds()
{
    return {Kind::person, Kind::organization, Kind::place, Kind::email, Kind::date};
}

UserEntityProfile::UserEntityProfile(QObject* parent)
    : UserEntityProfile(QDir(AppPaths::dataFolder()).filePath(QLatin1String(fileName)), parent)
{
}

UserEntityProfile::UserEntityProfile(const QString& storeURL, QObject* parent) : UserEntityProfile(storeURL, Clock::shared(), parent) {}

UserEntityProfile::UserEntityProfile(const QString& storeURL, Clock& clock, QObject* parent)
    : QObject(parent), m_storeURL(storeURL), m_clock(clock)
{
    (void)AppPaths::ensureFolder(QFileInfo(storeURL).absolutePath());
    load();
    // What is still pending is written when the app quits.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &UserEntityProfile::flush);
}

UserEntityProfile::~UserEntityProfile()
{
    *m_alive = false;
    if (m_flushTask)
        m_clock.cancel(m_flushTask);
}

double UserEntityProfile::relevance(const EntityRecord& record, const QDateTime& now)
{
    const double days = std::max(0.0, double(record.lastSeen.msecsTo(now)) / 1000.0 / 86400.0);
    return double(record.count) * std::pow(2.0, -days / 30.0);
}

void UserEntityProfile::learnEntities(const EntityLists& lists, const std::optional<QString>& bundleId)
{
    if (lists.isEmpty())
        return;
    const QString key = bundleId.value_or(QLatin1String(globalKey));
    AppEntityBundle bundle = m_bundles.value(key, AppEntityBundle{key, {}});
    const QDateTime now = m_clock.now();
    const auto record = [&](const QStringList& values, EntityRecord::Kind kind) {
        for (const QString& raw : values) {
            const QString trimmed = raw.trimmed();
            if (trimmed.isEmpty())
                continue;
            const QString lower = trimmed.toLower();
            auto it = std::find_if(bundle.records.begin(), bundle.records.end(),
                                   [&](const EntityRecord& r) { return r.kind == kind && r.value.toLower() == lower; });
            if (it != bundle.records.end()) {
                it->lastSeen = now;
                it->count += 1;
            } else {
                bundle.records.append({trimmed, kind, now, now, 1});
            }
        }
    };
    record(lists.people, EntityRecord::Kind::person);
    record(lists.organizations, EntityRecord::Kind::organization);
    record(lists.places, EntityRecord::Kind::place);
    record(lists.emails, EntityRecord::Kind::email);
    record(lists.dates, EntityRecord::Kind::date);
    QList<EntityRecord> kept;
    for (const EntityRecord& r : std::as_const(bundle.records))
        if (relevance(r, now) >= 0.05)
            kept.append(r);
    m_bundles.insert(key, AppEntityBundle{bundle.bundleId, kept});
    emit bundlesChanged();
    scheduleSave();
}

UserEntityProfile::EntityLists UserEntityProfile::entities(const std::optional<QString>& bundleId, int limit) const
{
    EntityLists out;
    const auto it = m_bundles.constFind(bundleId.value_or(QLatin1String(globalKey)));
    if (it == m_bundles.constEnd() || it->records.isEmpty())
        return out;
    const QDateTime now = m_clock.now();
    QList<EntityRecord> sorted = it->records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const EntityRecord& a, const EntityRecord& b) { return relevance(a, now) > relevance(b, now); });
    for (const EntityRecord& r : std::as_const(sorted)) {
        QStringList* list = nullptr;
        switch (r.kind) {
        case EntityRecord::Kind::person: list = &out.people; break;
        case EntityRecord::Kind::organization: list = &out.organizations; break;
        case EntityRecord::Kind::place: list = &out.places; break;
        case EntityRecord::Kind::email: list = &out.emails; break;
        case EntityRecord::Kind::date: list = &out.dates; break;
        }
        if (list->size() < limit)
            list->append(r.value);
    }
    return out;
}

QString UserEntityProfile::promptSection(const EntityLists& lists)
{
    if (lists.isEmpty())
        return {};
    QStringList lines{QStringLiteral("## Known entities from context (prefer these over guesses when relevant)")};
    const std::pair<const char*, const QStringList*> parts[] = {{"- People: ", &lists.people},
                                                                {"- Organizations: ", &lists.organizations},
                                                                {"- Places: ", &lists.places},
                                                                {"- Emails: ", &lists.emails},
                                                                {"- Dates: ", &lists.dates}};
    for (const auto& [label, list] : parts)
        if (!list->isEmpty())
            lines << QLatin1String(label) + list->join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

int UserEntityProfile::totalRecordCount() const
{
    int total = 0;
    for (const AppEntityBundle& b : m_bundles)
        total += int(b.records.size());
    return total;
}

void UserEntityProfile::scheduleSave()
{
    m_dirty = true;
    if (m_flushTask)
        m_clock.cancel(m_flushTask);
    m_flushTask = m_clock.singleShot(std::chrono::milliseconds(saveDelayMs), [this, alive = m_alive] {
        if (!*alive)
            return;
        m_flushTask = 0;
        flush();
    });
}

void UserEntityProfile::flush()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    QJsonObject top;
    for (auto it = m_bundles.constBegin(); it != m_bundles.constEnd(); ++it) {
        QJsonArray records;
        for (const EntityRecord& r : it->records)
            records.append(QJsonObject{{QStringLiteral("value"), r.value},
                                       {QStringLiteral("kind"), EntityRecord::rawValue(r.kind)},
                                       {QStringLiteral("firstSeen"), JsonCodec::referenceSeconds(r.firstSeen)},
                                       {QStringLiteral("lastSeen"), JsonCodec::referenceSeconds(r.lastSeen)},
                                       {QStringLiteral("count"), r.count}});
        top.insert(it.key(), QJsonObject{{QStringLiteral("bundleId"), it->bundleId}, {QStringLiteral("records"), records}});
    }
    if (auto written = PrivateFile::write(m_storeURL, QJsonDocument(top).toJson(QJsonDocument::Compact)); !written)
        DebugConsole::shared().log(QStringLiteral("Could not save entity profile: %1").arg(written.error()), DebugConsole::LogLevel::warning,
                                   QStringLiteral("AutoComplete"));
}

UserEntityProfile& UserEntityProfile::shared() { return SharedRegistry::get<UserEntityProfile>(); }

void UserEntityProfile::setBundles(const Bundles& bundles)
{
    m_bundles = bundles;
    emit bundlesChanged();
}

void UserEntityProfile::load()
{
    QFile file(m_storeURL);
    if (!file.exists())
        return;
    const auto unreadable = [this](const QString& why) {
        // Kept aside so the next save cannot replace what the user had learned.
        const QString aside = m_storeURL + QStringLiteral(".unreadable-") + QString::number(m_clock.now().toSecsSinceEpoch());
        QFile::rename(m_storeURL, aside);
        DebugConsole::shared().log(QStringLiteral("Could not load entity profile: %1 \u2014 starting fresh (the file is kept as %2)")
                                       .arg(why, QFileInfo(aside).fileName()),
                                   DebugConsole::LogLevel::warning, QStringLiteral("AutoComplete"));
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError)
        return unreadable(error.errorString());
    if (!doc.isObject())
        return unreadable(QStringLiteral("the top level is not an object"));
    Bundles loaded;
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QJsonObject b = it.value().toObject();
        if (!it.value().isObject() || !b.value(QStringLiteral("bundleId")).isString()
            || !b.value(QStringLiteral("records")).isArray())
            return unreadable(QStringLiteral("a bundle is malformed"));
        AppEntityBundle bundle{b.value(QStringLiteral("bundleId")).toString(), {}};
        for (const QJsonValue& v : b.value(QStringLiteral("records")).toArray()) {
            const QJsonObject r = v.toObject();
            const auto kind = EntityRecord::kindFromRaw(r.value(QStringLiteral("kind")).toString());
            const QJsonValue value = r.value(QStringLiteral("value")), first = r.value(QStringLiteral("firstSeen")),
                             last = r.value(QStringLiteral("lastSeen")), count = r.value(QStringLiteral("count"));
            if (!v.isObject() || !kind || !value.isString() || !first.isDouble() || !last.isDouble() || !count.isDouble()
                || count.toDouble() != std::floor(count.toDouble()))
                return unreadable(QStringLiteral("a record is malformed"));
            bundle.records.append({value.toString(), *kind, JsonCodec::dateFromReference(first.toDouble()),
                                   JsonCodec::dateFromReference(last.toDouble()), qint64(count.toDouble())});
        }
        loaded.insert(it.key(), bundle);
    }
    m_bundles = loaded;
    DebugConsole::shared().log(QStringLiteral("Entity profile loaded: %1 apps, %2 records").arg(m_bundles.size()).arg(totalRecordCount()),
                               DebugConsole::LogLevel::info, QStringLiteral("AutoComplete"));
}

#include "moc_UserEntityProfile.cpp"
