#pragma once
// What the personal dictionary and the snippets share: their text normalisation, their date
// form, the phrase-matching rule that applies them to dictated text, and the reading and
// writing of their JSON list files ("dictionary.json", "snippets.json").

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Clock;

namespace DictionaryFormats {

/// Removes white space from both ends: Unicode space separators and the horizontal tab (line
/// breaks stay).
QString trimmed(const QString& text);

/// A record id: UUID text of exactly 36 characters (the nil UUID included); nothing otherwise.
std::optional<QUuid> parseId(const QJsonValue& value);

/// "2025-01-31T09:05:00Z": UTC, whole seconds.
QString isoText(const QDateTime& time);
/// Only the form `isoText` writes; anything else (fractions, offsets) gives nothing.
std::optional<QDateTime> parseIso(const QString& text);
/// The clock's time cut to whole seconds, the precision every stored form keeps.
QDateTime stamp(const Clock& clock);

/// The personal phrase rule: `phrase` as a literal between two word boundaries, matched without
/// regard to case; every match is replaced by `replacement` taken literally. An empty phrase
/// changes nothing.
QString replacePhrase(const QString& text, const QString& phrase, const QString& replacement);

/// The outcome of reading a list file.
struct ListFile {
    QJsonArray records;         ///< the elements that decoded
    int skipped = 0;            ///< elements that did not decode
    bool unreadable = false;    ///< the file exists but is not a JSON array (or cannot be read)
    QString keptAside;          ///< where the original was kept when anything was wrong
};

/// Reads the array at `path`, keeping each element that `accept` takes. A file that is not an
/// array is moved aside ("<path>.unreadable-<seconds>"); a file with some bad elements is
/// copied aside ("<path>.bad-records-<seconds>") so nothing of it is lost when the list is
/// written back.
ListFile readListFile(const QString& path, const std::function<bool(const QJsonValue&)>& accept, qint64 secondsSince1970);

/// Writes the array whole (temporary file, then rename). The error text on failure.
std::optional<QString> writeListFile(const QString& path, const QJsonArray& records);
/// Writes `bytes` whole the same way. The error text on failure.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes);

}
