#pragma once
// One correction of the personal dictionary: a spoken form and the text it becomes.
//
// `make` is the normalising initialiser every editor, example and synced record goes through:
// the spoken form is lower-cased then trimmed, the replacement trimmed (spaces and tabs; line
// breaks stay). Decoding from JSON does not normalise.
//
// File form ("dictionary.json"): {"id","originalText","correctedText","isEnabled","lastModified"}
// with the id as upper-case UUID text and the date as "2025-01-31T09:05:00Z". On reading only
// "id" is required; missing or null texts read empty, a missing flag true, a missing date the
// time of reading; a present value of the wrong type rejects the record.
//
// Sync form (`SyncableDictionaryEntry`): the same five keys plus "isDeleted", every key required.

#include "TextProcessing/PersonalRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct DictionaryEntry {
    QUuid id;
    QString originalText;
    QString correctedText;
    bool isEnabled = true;
    QDateTime lastModified;

    static DictionaryEntry make(const QString& originalText, const QString& correctedText, bool isEnabled = true,
                                const QUuid& id = QUuid::createUuid(), const QDateTime& lastModified = QDateTime::currentDateTimeUtc());
    /// The five sample corrections the Dictionary tab shows; never stored.
    static const QList<DictionaryEntry>& examples();

    QJsonObject toJson() const;
    static std::optional<DictionaryEntry> fromJson(const QJsonValue& value, const QDateTime& readingTime);
    /// Reads the file form or the sync form (PersonalRecord.h).
    static std::optional<DictionaryEntry> read(const QJsonObject& object, PersonalRecordReader::Form form, const QDateTime& readingTime);
    /// This entry through the normalising initialiser (id, flag and time kept).
    DictionaryEntry normalised() const;

    bool operator==(const DictionaryEntry&) const = default;
};

using SyncableDictionaryEntry = SyncableRecord<DictionaryEntry>;
