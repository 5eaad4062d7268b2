#pragma once
// Accessibility events of one process over AT-SPI: focus moves, window activations, caret
// moves and text changes. Events are delivered on the main thread (libatspi dispatches through
// the GLib main context Qt's event loop runs). Main thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class AtSpiEventWatcher : public QObject {
    Q_OBJECT
public:
    enum class Event { focusGained, windowActivated, caretMoved, textChanged };

    explicit AtSpiEventWatcher(QObject* parent = nullptr);
    ~AtSpiEventWatcher() override;

    /// Starts delivering the events of `pid` (false when the accessibility bus is unreachable).
    bool watch(qint64 pid);
    void stop();
    qint64 watchedPid() const { return m_pid; }

    /// The identity of the process's focused element now (none when it can't be read).
    std::optional<QString> focusedElementIdentity() const;

    /// Called for every event of the watched process, with the identity of its source.
    std::function<void(Event event, const QString& sourceIdentity)> handler;

    /// Internal: an event arrived (from libatspi's callback).
    void deliver(Event event, qint64 pid, const QString& sourceIdentity);

private:
    void* m_listener = nullptr;
    qint64 m_pid = 0;
};
