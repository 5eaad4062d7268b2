#pragma once
// The history of finished dictations, newest first, kept in "dictation_history.json" in the
// data folder (written whole). The history screen and the frequent phrases build on this.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class DictationHistory : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString text;
        QDateTime timestamp;
        std::optional<QString> app;
    };
    static constexpr int maxEntries = 500;

    /// `folder`: where the file lives (default: the data folder).
    explicit DictationHistory(QString folder = QString(), QObject* parent = nullptr);
    static DictationHistory& shared();

    /// Adds the trimmed text at the front (ignored when empty), keeps 500, and saves.
    void addEntry(const QString& text, const std::optional<QString>& app);
    const QList<Entry>& entries() const { return m_entries; }
    QString filePath() const;

signals:
    void entriesChanged();

private:
    void load();
    void save() const;
    QString m_folder;
    QList<Entry> m_entries;
};
