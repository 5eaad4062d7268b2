#pragma once
// A saved text inserted by speaking its voice trigger, with a title and a dot phrase.
//
// `make` is the normalising initialiser: title and content trimmed; the dot phrase lower-cased,
// every space removed and a "." put in front unless empty or already there; the voice trigger
// lower-cased then trimmed. Decoding from JSON does not normalise.
//
// File form ("snippets.json"): {"id","title","content","dotPhrase","voiceTrigger","isEnabled",
// "lastModified"}; the older keys "triggerPhrase" (title and voice trigger) and "expansion"
// (content) are read as fallbacks and never written. Sync form (`SyncableSnippet`): the seven
// keys plus "isDeleted", every key required, no older keys.

#include "TextProcessing/PersonalRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct Snippet {
    QUuid id;
    QString title;
    QString content;
    QString dotPhrase;
    QString voiceTrigger;
    bool isEnabled = true;
    QDateTime lastModified;

    static Snippet make(const QString& title, const QString& content, const QString& dotPhrase, const QString& voiceTrigger,
                        bool isEnabled = true, const QUuid& id = QUuid::createUuid(),
                        const QDateTime& lastModified = QDateTime::currentDateTimeUtc());
    /// The four sample snippets the Snippets tab shows; never stored.
    static const QList<Snippet>& examples();

    QJsonObject toJson() const;
    static std::optional<Snippet> fromJson(const QJsonValue& value, const QDateTime& readingTime);
    /// Reads the file form or the sync form (PersonalRecord.h).
    static std::optional<Snippet> read(const QJsonObject& object, PersonalRecordReader::Form form, const QDateTime& readingTime);
    /// This snippet through the normalising initialiser (id, flag and time kept).
    Snippet normalised() const;

    bool operator==(const Snippet&) const = default;
};

using SyncableSnippet = SyncableRecord<Snippet>;
