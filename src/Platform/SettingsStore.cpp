#include "Platform/SettingsStore.h"

#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
const char* typeName(SettingsStore::Type t)
{
    switch (t) {
    case SettingsStore::Type::Bool: return "bool";
    case SettingsStore::Type::Int: return "int";
    case SettingsStore::Type::Double: return "double";
    case SettingsStore::Type::String: return "string";
    case SettingsStore::Type::Date: return "date";
    case SettingsStore::Type::Data: return "data";
    case SettingsStore::Type::StringList: return "stringList";
    case SettingsStore::Type::Dictionary: return "dictionary";
    }
    return "";
}

/// "<path>.unreadable-<seconds>", with a number added when that name is taken.
QString asidePath(const QString& path)
{
    const QString stem = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    return aside;
}

/// Copies the file's `bytes` aside, unless a copy with the same bytes is there already; the
/// copy's path, empty when it could not be written.
QString keepCopyAside(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files)) {
        QFile earlier(folder.filePath(name));
        if (earlier.size() == bytes.size() && earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes)
            return earlier.fileName();
    }
    const QString aside = asidePath(path);
    if (!PrivateFile::write(aside, bytes))
        return {};
    return aside;
}

std::optional<SettingsStore::Type> typeFromName(const QString& name)
{
    using T = SettingsStore::Type;
    for (T t : {T::Bool, T::Int, T::Double, T::String, T::Date, T::Data, T::StringList, T::Dictionary})
        if (name == QLatin1String(typeName(t)))
            return t;
    return std::nullopt;
}
}

QString SettingsStore::description(Error error)
{
    switch (error) {
    case Error::Absent: return QStringLiteral("The setting is not set.");
    case Error::WrongType: return QStringLiteral("The setting holds a value of another type.");
    }
    return {};
}

SettingsStore::SettingsStore(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
    load();
}

SettingsStore& SettingsStore::shared()
{
    return SharedRegistry::get<SettingsStore>([] {
        return std::make_unique<SettingsStore>(AppPaths::configFolder() + QStringLiteral("/settings.json"));
    });
}

void SettingsStore::load()
{
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return;
    QFile file(m_path);
    QJsonParseError parseError{};
    QJsonDocument doc;
    QByteArray bytes;
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        bytes = file.readAll();
        doc = QJsonDocument::fromJson(bytes, &parseError);
        ok = parseError.error == QJsonParseError::NoError && doc.isObject();
        file.close();
    }
    if (!ok) {
        const QString aside = asidePath(m_path);
        QFile::rename(m_path, aside);
        StdoutLog::line(QStringLiteral("Settings"), QStringLiteral("Could not read %1; kept it as %2 and started with defaults").arg(m_path, aside));
        return;
    }
    const QJsonObject values = doc.object().value(QStringLiteral("values")).toObject();
    int dropped = 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto type = typeFromName(entry.value(QStringLiteral("type")).toString());
        const QJsonValue v = entry.value(QStringLiteral("value"));
        QVariant value;
        bool ok = type.has_value();
        if (ok) {
            switch (*type) {
            case Type::Bool: ok = v.isBool(); value = v.toBool(); break;
            case Type::Int: ok = v.isDouble() && v.toInteger(0) == v.toInteger(1); value = v.toInteger(); break;
            case Type::Double: ok = v.isDouble(); value = v.toDouble(); break;
            case Type::String: ok = v.isString(); value = v.toString(); break;
            case Type::Date: ok = v.isDouble(); value = JsonCodec::dateFromReference(v.toDouble()); break;
            case Type::Data: ok = v.isString(); value = QByteArray::fromBase64(v.toString().toLatin1()); break;
            case Type::StringList: {
                ok = v.isArray();
                QStringList list;
                for (const auto& item : v.toArray()) {
                    ok = ok && item.isString();
                    list << item.toString();
                }
                value = list;
                break;
            }
            case Type::Dictionary: ok = v.isObject(); value = v.toObject(); break;
            }
        }
        if (!ok) {
            ++dropped;
            continue;
        }
        m_values.insert(it.key(), Value{*type, value});
    }
    if (dropped > 0) {
        // The next write would lose the values this build could not read: the file as it is
        // now is kept aside (once: a copy made at an earlier start is not made again).
        const QString kept = keepCopyAside(m_path, bytes);
        StdoutLog::line(QStringLiteral("Settings"), QStringLiteral("%1 of %2 settings in %3 could not be read; the file is kept as %4")
                                                        .arg(dropped)
                                                        .arg(values.size())
                                                        .arg(m_path, kept.isEmpty() ? QStringLiteral("(could not copy it)") : kept));
    }
}

bool SettingsStore::writeLocked()
{
    if (m_path.isEmpty())
        return true;
    QJsonObject values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QJsonValue v;
        const QVariant& value = it->value;
        switch (it->type) {
        case Type::Bool: v = value.toBool(); break;
        case Type::Int: v = value.toLongLong(); break;
        case Type::Double: v = value.toDouble(); break;
        case Type::String: v = value.toString(); break;
        case Type::Date: v = JsonCodec::referenceSeconds(value.toDateTime()); break;
        case Type::Data: v = QString::fromLatin1(value.toByteArray().toBase64()); break;
        case Type::StringList: v = QJsonArray::fromStringList(value.toStringList()); break;
        case Type::Dictionary: v = value.toJsonObject(); break;
        }
        values.insert(it.key(), QJsonObject{{QStringLiteral("type"), QLatin1String(typeName(it->type))}, {QStringLiteral("value"), v}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("values"), values}}).toJson(QJsonDocument::Indented);
    auto folder = AppPaths::ensureFolder(QFileInfo(m_path).absolutePath());
    if (!folder) {
        m_writeError = folder.error();
        return false;
    }
    if (auto written = PrivateFile::write(m_path, bytes); !written) {
        m_writeError = written.error();
        StdoutLog::line(QStringLiteral("Settings"), m_writeError);
        return false;
    }
    m_writeError.clear();
    return true;
}

bool SettingsStore::save()
{
    QMutexLocker lock(&m_mutex);
    return writeLocked();
}

QString SettingsStore::lastWriteError() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeError;
}

bool SettingsStore::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<SettingsStore::Type> SettingsStore::typeOf(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it->type;
}

QStringList SettingsStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    QStringList list = m_values.keys();
    list.sort();
    return list;
}

std::expected<SettingsStore::Value, SettingsStore::Error> SettingsStore::lookup(const QString& key, Type wanted) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::unexpected(Error::Absent);
    if (it->type != wanted && !(wanted == Type::Double && it->type == Type::Int))
        return std::unexpected(Error::WrongType);
    return *it;
}

std::expected<bool, SettingsStore::Error> SettingsStore::boolValue(const QString& key) const
{
    auto v = lookup(key, Type::Bool);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toBool();
}
std::expected<qint64, SettingsStore::Error> SettingsStore::intValue(const QString& key) const
{
    auto v = lookup(key, Type::Int);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toLongLong();
}
std::expected<double, SettingsStore::Error> SettingsStore::doubleValue(const QString& key) const
{
    auto v = lookup(key, Type::Double);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toDouble();
}
std::expected<QString, SettingsStore::Error> SettingsStore::stringValue(const QString& key) const
{
    auto v = lookup(key, Type::String);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toString();
}
std::expected<QDateTime, SettingsStore::Error> SettingsStore::dateValue(const QString& key) const
{
    auto v = lookup(key, Type::Date);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toDateTime();
}
std::expected<QByteArray, SettingsStore::Error> SettingsStore::dataValue(const QString& key) const
{
    auto v = lookup(key, Type::Data);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toByteArray();
}
std::expected<QStringList, SettingsStore::Error> SettingsStore::stringListValue(const QString& key) const
{
    auto v = lookup(key, Type::StringList);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toStringList();
}
std::expected<QJsonObject, SettingsStore::Error> SettingsStore::dictionaryValue(const QString& key) const
{
    auto v = lookup(key, Type::Dictionary);
    if (!v)
        return std::unexpected(v.error());
    return v->value.toJsonObject();
}

void SettingsStore::put(const QString& key, Type type, QVariant value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, Value{type, std::move(value)});
        writeLocked();
    }
    emit changed(key);
}

void SettingsStore::setBool(const QString& key, bool value) { put(key, Type::Bool, value); }
void SettingsStore::setInt(const QString& key, qint64 value) { put(key, Type::Int, value); }
void SettingsStore::setDouble(const QString& key, double value) { put(key, Type::Double, value); }
void SettingsStore::setString(const QString& key, const QString& value) { put(key, Type::String, value); }
void SettingsStore::setDate(const QString& key, const QDateTime& value) { put(key, Type::Date, value); }
void SettingsStore::setData(const QString& key, const QByteArray& value) { put(key, Type::Data, value); }
void SettingsStore::setStringList(const QString& key, const QStringList& value) { put(key, Type::StringList, value); }
void SettingsStore::setDictionary(const QString& key, const QJsonObject& value) { put(key, Type::Dictionary, value); }

void SettingsStore::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.remove(key))
            return;
        writeLocked();
    }
    emit changed(key);
}

#include "moc_SettingsStore.cpp"
