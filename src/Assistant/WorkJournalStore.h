#pragma once
// The work journal on disk: one sealed file per local day of samples
// ("samples-YYYY-MM-DD.journal") and one for all summaries ("summaries.journal"), each a JSON
// array sealed whole with AES-256-GCM (nonce, ciphertext, tag) in a private folder. Files read
// once are cached for the run. Main thread only; no operation throws or fails to its caller:
// a failed write is published in `lastError`.
//
// Each file is bound to its name (and with it to its kind and day): its name is the sealing's
// associated data, so a day file copied over another day, or over the summaries, does not open.
// Files of earlier versions, sealed without it, open once: at the first use of the folder they
// are sealed again with their names, and a "journal-format" marker records that none is left,
// after which a file sealed without its name no longer opens.
//
// The key may be on its way (the app's provider asks the keyring on a thread of its own, with
// a deadline): nothing waits for it. Files not opened yet read as what was added since, and
// what is written meanwhile is kept in memory, never written unsealed, and written once the
// key comes; a keyring that refuses or does not answer in time shows in `lastError`.
//
// A file that is there but cannot be opened now (the keyring refused the key, the file could
// not be read) is not cached as empty: changes to it wait in memory and the file is read again
// at the next use, so a refusal that passes costs nothing. A file that fails with a good key
// (damaged, sealed under an earlier key) is moved aside as "NAME.unreadable" before a new one
// is written.

#include <QObject>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <functional>
#include <memory>

#include "Assistant/WorkJournalKey.h"
#include "Assistant/WorkJournalRecords.h"

class WorkJournalStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 retentionSeconds = 604800;

    WorkJournalStore(QString directory, std::shared_ptr<WorkJournalKeyProviding> keyProvider,
                     QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    /// The app's store: the assistant folder's "WorkJournal", the keyring key, the local zone.
    static WorkJournalStore& shared();

    QString directory() const { return m_directory; }
    QTimeZone timeZone() const { return m_zone; }
    qint64 revision() const { return m_revision; }
    std::optional<QString> lastError() const { return m_lastError; }

    void append(const WorkJournalSample& sample);
    /// from <= timestamp < to, ascending by time.
    QList<WorkJournalSample> samples(const QDateTime& from, const QDateTime& to);
    QList<WorkJournalSample> allSamples();
    QList<WorkJournalSummary> summaries();
    std::optional<WorkJournalSummary> summary(WorkJournalSummaryKind kind, const QDateTime& periodStart);
    void upsertSummary(const WorkJournalSummary& summary);
    void pruneSamples(const QDateTime& now);
    /// Every journal file, the folder and the key.
    void deleteAll();

    QString dayKey(const QDateTime& date) const;
    /// What a file of this name is sealed with besides the key.
    static QByteArray associatedData(const QString& fileName);
    static constexpr const char* formatMarker = "journal-format";
    QStringList storedDayKeys() const;

    /// Where each write's nonce comes from; random unless a test fixes it.
    std::function<QByteArray()> nonceSource;

signals:
    void revisionChanged(qint64 revision);
    void lastErrorChanged();

private:
    enum class Read { ok, notNow };
    Read readFile(const QString& fileName, QByteArray& plaintext);
    std::optional<QList<WorkJournalSample>> daySamples(const QString& key);
    std::optional<QList<WorkJournalSummary>> loadSummaries();
    bool writeSealed(const QByteArray& plaintext, const QString& fileName);
    std::expected<QByteArray, WorkJournalCryptoError> key();
    static bool keyComing(const WorkJournalCryptoError& error);
    void keySettled(std::optional<WorkJournalCryptoError> failure);
    /// Seals again, with their names, the files of an earlier version; false when it cannot
    /// be done now (the key is refused).
    bool bindEarlierFiles();
    void setAside(const QString& fileName, const QString& why);
    void setLastError(const std::optional<QString>& error);
    void bump();
    static QString dayFileName(const QString& key);

    QString m_directory;
    std::shared_ptr<WorkJournalKeyProviding> m_keys;
    QTimeZone m_zone;
    bool m_bound = false; ///< every file in the folder is sealed with its name
    qint64 m_revision = 0;
    std::optional<QString> m_lastError;
    QHash<QString, QList<WorkJournalSample>> m_dayCache;
    std::optional<QList<WorkJournalSummary>> m_summariesCache;
    // Changes to files that could not be opened yet; merged in when they open.
    QHash<QString, QList<WorkJournalSample>> m_unsavedDays;
    QList<WorkJournalSummary> m_unsavedSummaries;
    // Files whose content (in the caches) waits for the key to be written.
    QSet<QString> m_unwritten;
    bool m_waitingForKey = false; ///< the last ask for the key answered that it is on its way
};
