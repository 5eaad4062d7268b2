#pragma once
// What the personal records (dictionary entries, snippets) share: how their members are read
// in each of their two JSON forms, and the form a record takes in the cloud copy.
//
// File form: only "id" is required; a member that is missing or null takes its default (texts
// empty, flags their default, dates the time of reading), and a present member of the wrong
// type rejects the record. Sync form: every member is required with its type, and
// "isDeleted" stands beside them.

#include "TextProcessing/DictionaryFormats.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <initializer_list>
#include <optional>

class PersonalRecordReader {
public:
    enum class Form { file, sync };
    PersonalRecordReader(const QJsonObject& object, Form form) : m_object(object), m_form(form) {}

    /// The record id (always required).
    std::optional<QUuid> id() const { return DictionaryFormats::parseId(m_object.value(QStringLiteral("id"))); }
    /// The first of `keys` that is present (the file form reads older keys after the first).
    QString text(std::initializer_list<QString> keys);
    bool flag(const QString& key, bool fallback);
    QDateTime time(const QString& key, const QDateTime& fallback);
    bool ok() const { return m_ok; }

private:
    /// The member when present and not null; in the sync form a missing one fails the record.
    std::optional<QJsonValue> member(const QString& key);
    QJsonObject m_object;
    Form m_form;
    bool m_ok = true;
};

/// A record as the cloud copy holds it. `Record` has `toJson()`, a strict
/// `read(object, Form::sync, time)` and `normalised()`.
template <class Record>
struct SyncableRecord {
    Record record;
    bool isDeleted = false;

    static SyncableRecord from(const Record& record) { return {record, false}; }
    QJsonObject toJson() const
    {
        QJsonObject o = record.toJson();
        o.insert(QStringLiteral("isDeleted"), isDeleted);
        return o;
    }
    static std::optional<SyncableRecord> fromJson(const QJsonValue& value)
    {
        const QJsonValue deleted = value.toObject().value(QStringLiteral("isDeleted"));
        if (!value.isObject() || !deleted.isBool())
            return std::nullopt;
        auto record = Record::read(value.toObject(), PersonalRecordReader::Form::sync, QDateTime());
        if (!record)
            return std::nullopt;
        return SyncableRecord{*record, deleted.toBool()};
    }
    /// The record taken over through its normalising initialiser (id, flag and time kept).
    Record adopted() const { return record.normalised(); }
};
