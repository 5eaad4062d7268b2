#pragma once
// The app's user defaults: one typed key-value store backed by a JSON file in the config
// folder ("settings.json"), written whole on every change. Each value keeps its type (bool,
// int, double, string, date, data, string list, dictionary); reads tell "absent" from "wrong
// type". A JSON integer is a signed 64-bit integer; a boolean is never read from a number or a
// string, nor a number from a boolean. An int reads as a double (never the other way round).
//
// A file that cannot be read is moved aside (".unreadable-<seconds>") and the store starts
// empty, so the user's file is never overwritten by an empty state.
//
// Code reads and writes the keys the settings tables declare (see Setting.h) through `value`,
// `lookup` and `set`; the string-keyed members below serve those and tools that list the file.

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <expected>
#include <optional>
#include <type_traits>

#include "Platform/Setting.h"

// Xlib defines `Bool` as a macro: a file that includes it before this header (a unity group of
// X11 files, say) would turn `Type::Bool` into `Type::int`. The macro is set aside while the
// class is read and comes back after it.
#pragma push_macro("Bool")
#undef Bool

class SettingsStore : public QObject {
    Q_OBJECT
public:
    enum class Type { Bool, Int, Double, String, Date, Data, StringList, Dictionary };
    enum class Error { Absent, WrongType };
    static QString description(Error error);

    /// A store backed by `filePath`; an empty path keeps everything in memory.
    explicit SettingsStore(QString filePath = {}, QObject* parent = nullptr);
    /// The app's store: `AppPaths::configFolder()/settings.json`.
    static SettingsStore& shared();

    QString filePath() const { return m_path; }
    bool contains(const QString& key) const;
    std::optional<Type> typeOf(const QString& key) const;
    QStringList keys() const;

    std::expected<bool, Error> boolValue(const QString& key) const;
    std::expected<qint64, Error> intValue(const QString& key) const;
    std::expected<double, Error> doubleValue(const QString& key) const;
    std::expected<QString, Error> stringValue(const QString& key) const;
    std::expected<QDateTime, Error> dateValue(const QString& key) const;
    std::expected<QByteArray, Error> dataValue(const QString& key) const;
    std::expected<QStringList, Error> stringListValue(const QString& key) const;
    /// A dictionary's values are JSON (nested dictionaries and arrays allowed).
    std::expected<QJsonObject, Error> dictionaryValue(const QString& key) const;

    /// Value or `fallback` when absent or of another type.
    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 intOr(const QString& key, qint64 fallback) const { return intValue(key).value_or(fallback); }
    double doubleOr(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringOr(const QString& key, const QString& fallback) const { return stringValue(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setDate(const QString& key, const QDateTime& value);
    void setData(const QString& key, const QByteArray& value);
    void setStringList(const QString& key, const QStringList& value);
    void setDictionary(const QString& key, const QJsonObject& value);
    void remove(const QString& key);

    // ---- declared keys ---------------------------------------------------------------------------
    /// The stored type of a setting of value type `T`.
    template <class T>
    static constexpr Type typeFor();
    /// The stored value, or the declaration's default while absent or of another type.
    template <class T>
    T value(const Setting<T>& setting) const { return lookup(setting).value_or(setting.fallback); }
    /// The stored value, or why there is none.
    template <class T>
    std::expected<T, Error> lookup(const Setting<T>& setting) const;
    template <class T>
    void set(const Setting<T>& setting, const std::type_identity_t<T>& value);
    template <class T>
    bool contains(const Setting<T>& setting) const { return contains(setting.key); }
    template <class T>
    void remove(const Setting<T>& setting) { remove(setting.key); }

    /// Writes the file now (each change already does). False when it could not be written.
    bool save();
    /// The error text of the last failed write, empty after a good one.
    QString lastWriteError() const;

signals:
    /// Emitted on the thread that made the change, after the value is stored.
    void changed(const QString& key);

private:
    struct Value {
        Type type;
        QVariant value;
    };
    std::expected<Value, Error> lookup(const QString& key, Type wanted) const;
    void put(const QString& key, Type type, QVariant value);
    void load();
    bool writeLocked();

    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, Value> m_values;
    QString m_writeError;
};

template <class T>
constexpr SettingsStore::Type SettingsStore::typeFor()
{
    if constexpr (std::is_same_v<T, bool>)
        return Type::Bool;
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>)
        return Type::Int;
    else if constexpr (std::is_same_v<T, double>)
        return Type::Double;
    else if constexpr (std::is_same_v<T, QString>)
        return Type::String;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return Type::Date;
    else if constexpr (std::is_same_v<T, QByteArray>)
        return Type::Data;
    else if constexpr (std::is_same_v<T, QStringList>)
        return Type::StringList;
    else {
        static_assert(std::is_same_v<T, QJsonObject>, "a setting is a bool, int, double, string, date, data, string list or dictionary");
        return Type::Dictionary;
    }
}

template <class T>
std::expected<T, SettingsStore::Error> SettingsStore::lookup(const Setting<T>& setting) const
{
    if constexpr (std::is_same_v<T, bool>)
        return boolValue(setting.key);
    else if constexpr (std::is_same_v<T, int>) {
        const auto v = intValue(setting.key);
        if (!v)
            return std::unexpected(v.error());
        return int(*v);
    }
    else if constexpr (std::is_same_v<T, qint64>)
        return intValue(setting.key);
    else if constexpr (std::is_same_v<T, double>)
        return doubleValue(setting.key);
    else if constexpr (std::is_same_v<T, QString>)
        return stringValue(setting.key);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return dateValue(setting.key);
    else if constexpr (std::is_same_v<T, QByteArray>)
        return dataValue(setting.key);
    else if constexpr (std::is_same_v<T, QStringList>)
        return stringListValue(setting.key);
    else {
        static_assert(std::is_same_v<T, QJsonObject>, "a setting is a bool, int, double, string, date, data, string list or dictionary");
        return dictionaryValue(setting.key);
    }
}

template <class T>
void SettingsStore::set(const Setting<T>& setting, const std::type_identity_t<T>& value)
{
    if constexpr (std::is_same_v<T, bool>)
        setBool(setting.key, value);
    else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>)
        setInt(setting.key, value);
    else if constexpr (std::is_same_v<T, double>)
        setDouble(setting.key, value);
    else if constexpr (std::is_same_v<T, QString>)
        setString(setting.key, value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        setDate(setting.key, value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        setData(setting.key, value);
    else if constexpr (std::is_same_v<T, QStringList>)
        setStringList(setting.key, value);
    else {
        static_assert(std::is_same_v<T, QJsonObject>, "a setting is a bool, int, double, string, date, data, string list or dictionary");
        setDictionary(setting.key, value);
    }
}

#pragma pop_macro("Bool")
