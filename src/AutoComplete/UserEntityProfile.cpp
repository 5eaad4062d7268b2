#include "AutoComplete/UserEntityProfile.h"

#include "App/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

UserEntityProfile::UserEntityProfile(const QString& storeURL, QObject* parent) : QObject(parent), m_storeURL(storeURL)
{
    load();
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
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    auto unreadable = [] {
        DebugConsole::shared().log(QStringLiteral("Entity profile could not be read; starting empty"),
                                   DebugConsole::LogLevel::warning, QStringLiteral("AutoComplete"));
    };
    if (!doc.isObject())
        return unreadable();
    Bundles loaded;
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QJsonObject b = it.value().toObject();
        if (!it.value().isObject() || !b.value(QStringLiteral("bundleId")).isString()
            || !b.value(QStringLiteral("records")).isArray())
            return unreadable();
        AppEntityBundle bundle{b.value(QStringLiteral("bundleId")).toString(), {}};
        for (const QJsonValue& v : b.value(QStringLiteral("records")).toArray()) {
            const QJsonObject r = v.toObject();
            const auto kind = EntityRecord::kindFromRaw(r.value(QStringLiteral("kind")).toString());
            const QJsonValue value = r.value(QStringLiteral("value")), first = r.value(QStringLiteral("firstSeen")),
                             last = r.value(QStringLiteral("lastSeen")), count = r.value(QStringLiteral("count"));
            if (!v.isObject() || !kind || !value.isString() || !first.isDouble() || !last.isDouble() || !count.isDouble()
                || count.toDouble() != std::floor(count.toDouble()))
                return unreadable();
            bundle.records.append({value.toString(), *kind, JsonCodec::dateFromReference(first.toDouble()),
                                   JsonCodec::dateFromReference(last.toDouble()), qint64(count.toDouble())});
        }
        loaded.insert(it.key(), bundle);
    }
    m_bundles = loaded;
}
