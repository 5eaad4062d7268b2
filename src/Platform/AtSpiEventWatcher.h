#pragma once
// Accessibility events of one process over AT-SPI: focus moves, window activations, caret
// moves and text changes. The events are received, and the focused element is looked up, on a
// thread of the watcher's own with a connection of its own to the accessibility bus, so an app
// that answers slowly or not at all (a browser starting up) never holds up the main thread:
// each call waits at most `callTimeoutMs`, one look-up at most `lookupBudgetMs`. The handler
// runs on the thread that made the watcher (the main thread).

#include <QObject>
#include <QTimer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QThread;

class AtSpiEventWatcher : public QObject {
    Q_OBJECT
public:
    enum class Event { focusGained, windowActivated, caretMoved, textChanged };

    static constexpr int callTimeoutMs = 500;
    static constexpr int lookupBudgetMs = 2000;
    /// How long the bus connection and its listeners stay after `stop`, for the next `watch`.
    static constexpr int lingerMs = 30000;

    explicit AtSpiEventWatcher(QObject* parent = nullptr);
    ~AtSpiEventWatcher() override;

    /// Starts delivering the events of `pid`; the bus is reached in the background, so this
    /// returns at once (false only for an impossible pid).
    bool watch(qint64 pid);
    /// Delivers nothing more. The thread, its connection and the events it listens to stay for
    /// `lingerMs`, so a `watch` soon after (the next app in front) registers nothing anew.
    void stop();
    /// Ends the thread and its connection now (their listeners go with them).
    void release();
    qint64 watchedPid() const { return m_pid; }
    /// Whether the background thread is attached (from the first `watch` until it is released).
    bool isRunning() const;

    /// The identity ("bus name:object path") of the process's focused element as last read in
    /// the background; none before the first answer or when it could not be read.
    std::optional<QString> focusedElementIdentity() const { return m_focused; }

    /// Caret and text events are delivered only from this element (none: not at all).
    void setCaretSource(const std::optional<QString>& identity);

    /// Called for every event of the watched process, with the identity of its source. The
    /// focused element is already up to date when a focus or window event arrives.
    std::function<void(Event event, const QString& sourceIdentity)> handler;

    class Worker;

private:
    void deliver(quint64 generation, std::optional<Event> event, const QString& source, const std::optional<QString>& focused);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    Worker* m_worker = nullptr;
    QThread* m_thread = nullptr;
    QTimer m_linger;
    qint64 m_pid = 0;
    quint64 m_generation = 0;
    std::optional<QString> m_focused;
};
