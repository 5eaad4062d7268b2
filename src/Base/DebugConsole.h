#pragma once
// The app's in-memory log: the latest 500 entries in a fixed ring, published to observers
// oldest first at most once per quarter second. Writes no file. `log` may be called from any
// thread: off the main thread the entry is handed to the main thread, which owns the ring.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <array>
#include <optional>

class Clock;

class DebugConsole : public QObject {
    Q_OBJECT
public:
    struct LogEntry {
        enum class LogLevel { info, success, warning, error, debug };
        QUuid id;
        QDateTime timestamp;
        LogLevel level = LogLevel::info;
        QString category;
        QString message;
    };
    using LogLevel = LogEntry::LogLevel;

    static constexpr int maxLogs = 500;

    /// The level's symbol ("ℹ️", "✅", "⚠️", "❌", "🔍"), which every display shows.
    static QString rawValue(LogLevel level);
    static std::optional<LogLevel> levelFromRawValue(const QString& raw);
    /// "HH:mm:ss.SSS" in local time, the one format every display of a time uses.
    static QString formatTime(const QDateTime& time);

    /// A console on the shared clock.
    explicit DebugConsole(QObject* parent = nullptr);
    explicit DebugConsole(Clock& clock, QObject* parent = nullptr);
    static DebugConsole& shared();

    void log(const QString& message, LogLevel level, const QString& category);
    void clear();

    /// The last published snapshot, oldest first.
    const QList<LogEntry>& logs() const { return m_logs; }
    int ringHead() const { return m_ringHead; }
    int ringCount() const { return m_ringCount; }
    bool hasPendingPublication() const { return m_snapshotTimer != 0; }

signals:
    void logsChanged();

private:
    void append(LogEntry entry);
    void publishSnapshot(quint64 generation);

    Clock& m_clock;
    std::array<std::optional<LogEntry>, maxLogs> m_ring;
    int m_ringHead = 0;
    int m_ringCount = 0;
    quint64 m_snapshotTimer = 0; ///< the pending publication (a Clock timer id), 0 when none
    quint64 m_generation = 0;
    QList<LogEntry> m_logs;
};
