#pragma once
// Where the recognition engines note when their model was last used, for idle unloading.
// The model memory manager reads these times (its `lastUsageTime` entries for the types
// "whisper", "parakeet", "nemotron") and unloads idle engines through `unloaders()`.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>

class SpeechModelUsage {
public:
    static SpeechModelUsage& shared();

    /// Records now (Clock::shared) as the last use of `type`, and tells the listener if set.
    void record(const QString& type);
    QDateTime lastUsage(const QString& type) const { return m_times.value(type); }
    void forget(const QString& type) { m_times.remove(type); }

    /// The memory manager listens here to mirror the times into its own table.
    void setListener(std::function<void(const QString& type, const QDateTime& when)> listener) { m_listener = std::move(listener); }

private:
    QHash<QString, QDateTime> m_times;
    std::function<void(const QString&, const QDateTime&)> m_listener;
};
