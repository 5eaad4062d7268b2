#pragma once
// Progress reports that come faster than their receiver's event loop turns (a download's thread
// reports while the main thread is busy), taken one per turn: each report replaces the one still
// waiting for the same key, and only the first since the receiver last took asks it to take.

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

template <class Report>
class LatestReports {
public:
    /// Any thread. True when the receiver must be asked to take `key` (nothing was waiting).
    bool put(const QString& key, Report report)
    {
        std::lock_guard lock(m_lock);
        const bool first = !m_waiting.contains(key);
        m_waiting.insert(key, std::move(report));
        return first;
    }
    /// The receiver: the latest report for `key`, if one is waiting.
    std::optional<Report> take(const QString& key)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_waiting.find(key);
        if (it == m_waiting.end())
            return std::nullopt;
        Report report = std::move(*it);
        m_waiting.erase(it);
        return report;
    }

private:
    std::mutex m_lock;
    QHash<QString, Report> m_waiting;
};
