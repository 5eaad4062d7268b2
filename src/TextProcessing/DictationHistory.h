#pragma once
// The history of finished dictations, newest first (at most 500), and the phrases of two to four
// words that recur most often across them (at most 50). Both are kept in
// "dictation_history.json" in the data folder: {"entries": [...], "frequentPhrases": [...]},
// written whole. An entry that does not read is skipped and the file is copied aside first
// ("<file>.bad-records-<seconds>"); a file that does not read at all is moved aside
// ("<file>.unreadable-<seconds>"), so nothing the user dictated is overwritten.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class DictationHistory : public QObject {
    Q_OBJECT
public:
    struct HistoryEntry {
        QUuid id;
        QString text;
        QDateTime timestamp;
        std::optional<QString> app;
        bool operator==(const HistoryEntry&) const = default;
    };
    using Entry = HistoryEntry;
    static constexpr int maxEntries = 500;
    static constexpr int maxPhrases = 50;

    /// `folder`: where the file lives (default: the data folder).
    explicit DictationHistory(QString folder = QString(), QObject* parent = nullptr);
    static DictationHistory& shared();

    /// Adds the text as given at the front (ignored when only white space), keeps 500,
    /// recounts the frequent phrases and saves.
    void addEntry(const QString& text, const std::optional<QString>& app);
    const QList<HistoryEntry>& entries() const { return m_entries; }
    const QStringList& frequentPhrases() const { return m_frequentPhrases; }
    QString filePath() const;

    /// Phrases of 2-4 space-separated words (lower-cased, over 4 characters) seen at least twice
    /// across `texts`, most frequent first, at most `limit`.
    static QStringList frequentPhrasesOf(const QStringList& texts, int limit = maxPhrases);

signals:
    void entriesChanged();

private:
    void load();
    void save() const;
    QString m_folder;
    QList<HistoryEntry> m_entries;
    QStringList m_frequentPhrases;
};
