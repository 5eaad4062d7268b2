#pragma once
// What the assistant did: one entry per request (refusals included), changed in place by later
// outcomes of the same action, newest first, at most `maxEntries` after each addition, kept in
// "ActivityLog.json" in the private assistant folder. Undo records live only in memory, so every
// entry reads back as not undoable. Main thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

enum class AssistantLogStatus {
    proposed,
    approved,
    rejected,
    expired,
    committed,
    handedOff,
    replaced,
    copied,
    undone,
    completed,
    refused,
    failed,
};

namespace AssistantLogStatuses {
QString rawValue(AssistantLogStatus status);
std::optional<AssistantLogStatus> fromRaw(const QString& raw);
}

struct AssistantLogEntry {
    QString id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString actionID;
    QString surface;
    QString engine;
    AssistantLogStatus status = AssistantLogStatus::completed;
    QString summary;
    std::optional<QString> detail;
    std::optional<QString> pendingID;
    QStringList sourceNoteIDs;
    bool undoable = false;
    bool operator==(const AssistantLogEntry&) const = default;

    QJsonObject toJson() const;
    static std::optional<AssistantLogEntry> fromJson(const QJsonObject& object);
};

class AssistantActivityLog : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultMaxEntries = 500;
    static constexpr const char* fileName = "ActivityLog.json";

    /// The log of the file in the assistant folder, 500 entries.
    explicit AssistantActivityLog(QObject* parent = nullptr);
    AssistantActivityLog(const QString& fileURL, int maxEntries, QObject* parent = nullptr);
    static AssistantActivityLog& shared();

    const QList<AssistantLogEntry>& entries() const { return m_entries; }
    void setEntries(const QList<AssistantLogEntry>& entries); ///< does not save
    QString fileURL() const { return m_fileURL; }
    int maxEntries() const { return m_maxEntries; }

    /// Inserts at the front, drops the oldest beyond `maxEntries`, saves.
    void add(const AssistantLogEntry& entry);
    std::optional<AssistantLogEntry> entry(const QString& id) const;
    /// Changes the first entry with `id` in place and saves; none (and no save) without one.
    std::optional<AssistantLogEntry> update(const QString& id, const std::function<void(AssistantLogEntry&)>& change);
    void save();

signals:
    void entriesChanged();

private:
    QString m_fileURL;
    int m_maxEntries;
    QList<AssistantLogEntry> m_entries;
};
