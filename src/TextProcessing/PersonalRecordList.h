#pragma once
// The list behind the personal dictionary and the snippets: records kept in a JSON list file,
// read leniently (bad records skipped, the original kept aside), written whole after every
// change, each change stamped with the clock's time. The managers add their signals and sync.

#include <QFileInfo>
#include <QList>
#include <QUuid>

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "TextProcessing/DictionaryFormats.h"

template <class Record>
class PersonalRecordList {
public:
    /// How the log names the file and its records.
    struct Wording {
        QString fileName;                 ///< "dictionary.json"
        QString emptyStart;               ///< "started an empty dictionary"
        QString one;                      ///< "entry"
        QString many;                     ///< "entries"
    };

    PersonalRecordList(QString path, Clock& clock, DebugConsole& debug, Wording wording)
        : m_path(std::move(path)), m_clock(clock), m_debug(debug), m_wording(std::move(wording))
    {
        (void)AppPaths::ensureFolder(QFileInfo(m_path).absolutePath());
    }

    const QString& path() const { return m_path; }
    const QList<Record>& records() const { return m_records; }

    /// Reads the file; when records were skipped the cleaned list is written back (the original
    /// is kept aside by the reader first).
    void load()
    {
        const QDateTime readingTime = DictionaryFormats::stamp(m_clock);
        QList<Record> loaded;
        const auto file = DictionaryFormats::readListFile(m_path, [&](const QJsonValue& value) {
            auto record = Record::fromJson(value, readingTime);
            if (record)
                loaded << *record;
            return record.has_value();
        }, readingTime.toSecsSinceEpoch());
        m_records = loaded;
        if (file.unreadable) {
            warn(QStringLiteral("%1 could not be read; kept it as %2 and %3").arg(m_wording.fileName, file.keptAside, m_wording.emptyStart));
        } else if (file.skipped > 0) {
            warn(QStringLiteral("Skipped %1 unreadable %2 in %3 (kept %4); the original is kept as %5")
                     .arg(file.skipped)
                     .arg(file.skipped == 1 ? m_wording.one : m_wording.many, m_wording.fileName)
                     .arg(loaded.size())
                     .arg(file.keptAside));
            write();
        }
    }

    void write() const
    {
        QJsonArray array;
        for (const auto& record : m_records)
            array.append(record.toJson());
        if (auto error = DictionaryFormats::writeListFile(m_path, array))
            warn(*error);
    }

    /// Appends a copy stamped now (no check for an existing id) and writes.
    void add(const Record& record)
    {
        Record copy = record;
        copy.lastModified = DictionaryFormats::stamp(m_clock);
        m_records.append(copy);
        write();
    }

    /// Replaces the first record with the same id by a copy stamped now and writes; false when
    /// the id is not in the list.
    bool update(const Record& record)
    {
        for (auto& existing : m_records) {
            if (existing.id != record.id)
                continue;
            existing = record;
            existing.lastModified = DictionaryFormats::stamp(m_clock);
            write();
            return true;
        }
        return false;
    }

    /// Removes every record with this id and writes.
    void remove(const QUuid& id)
    {
        m_records.removeIf([&](const Record& r) { return r.id == id; });
        write();
    }

    /// The list a sync merge produced: replaces the records and writes.
    void replace(const QList<Record>& records)
    {
        m_records = records;
        write();
    }

private:
    void warn(const QString& message) const { m_debug.log(message, DebugConsole::LogLevel::warning, QStringLiteral("Personalization")); }

    QString m_path;
    Clock& m_clock;
    DebugConsole& m_debug;
    Wording m_wording;
    QList<Record> m_records;
};
