#pragma once
// The gate that screens wait on before their first insert into the record store. It opens once,
// when the launch-time store preparation has finished (built-in types seeded, legacy meetings
// imported), and never closes again while the app runs. Main thread only.

#include <QObject>
#include <functional>
#include <vector>

class PersistenceReadiness : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
public:
    using Continuation = std::function<void()>;

    explicit PersistenceReadiness(QObject* parent = nullptr);
    static PersistenceReadiness& shared();

    bool isReady() const { return m_isReady; }
    /// Runs `continuation` at once when ready, otherwise when the gate opens (callers resume in
    /// the order in which they started waiting).
    void waitUntilReady(Continuation continuation);
    /// Opens the gate and resumes every waiter once; a second call changes nothing.
    void markReady();
    int waiterCount() const { return int(m_waiters.size()); }

signals:
    void isReadyChanged();

private:
    bool m_isReady = false;
    std::vector<Continuation> m_waiters;
};
