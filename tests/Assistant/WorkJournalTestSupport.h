#pragma once
// What the work-journal tests share: a key held in memory that can be told to refuse, a store
// in a folder of the test's home, samples and summaries built in one line, and the log.

#include "Base/DebugConsole.h"
#include "Assistant/WorkJournalStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileDevice>

struct MemoryJournalKey : WorkJournalKeyProviding {
    QByteArray bytes = QByteArray(32, '\x2a');
    std::optional<WorkJournalCryptoError> refuse; ///< while set, key() fails with it
    int deletes = 0;
    std::expected<QByteArray, WorkJournalCryptoError> key() override
    {
        if (refuse)
            return std::unexpected(*refuse);
        return bytes;
    }
    void deleteKey() override
    {
        ++deletes;
        bytes = QByteArray(32, static_cast<char>('\x2a' + deletes));
    }
};

/// "yyyy-MM-dd HH:mm:ss" as a wall time in `zone`.
inline QDateTime at(const QString& localText, const QTimeZone& zone)
{
    return QDateTime(QDate::fromString(localText.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(localText.mid(11), QStringLiteral("HH:mm:ss")), zone);
}

inline WorkJournalSample sampleAt(const QDateTime& time, const QString& app = QStringLiteral("Editor"),
                                  std::optional<QString> title = std::nullopt, std::optional<QString> text = std::nullopt)
{
    return WorkJournalSample{WorkJournalCoding::newID(), time, app, QStringLiteral("org.example.") + app.toLower(),
                             std::move(title), std::move(text)};
}

inline WorkJournalSummary summaryOf(WorkJournalSummaryKind kind, const QDateTime& start, const QString& text)
{
    return WorkJournalSummary{WorkJournalCoding::newID(), kind, start, text, QStringLiteral("local_llm"), start.addSecs(3600)};
}

/// The owner, group and other permission bits of a QFileInfo (not the "user" duplicates).
inline constexpr QFileDevice::Permissions modeBits = QFileDevice::Permissions(0x7077);

inline QString journalFolder() { return QDir(TestSupport::homeFolder()).filePath(QStringLiteral("journal")); }

inline bool journalLogged(const QString& text)
{
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, std::chrono::seconds(10));
    for (const auto& entry : DebugConsole::shared().logs())
        if (entry.message.contains(text))
            return true;
    return false;
}
