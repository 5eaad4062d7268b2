#pragma once
// Reads another app's accessible tree straight over the accessibility bus with QtDBus, without
// libatspi. libatspi answers pending calls by dispatching the bus's other messages in between,
// and an app that sends a stream of them (a browser loading a page) can deadlock it; these
// reads only ever wait for their own reply (1 s each). Main thread.

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace AtSpiBusReader {
/// While it lives, reads made on the thread that made it use a connection of their own to the
/// accessibility bus and wait at most `timeoutMs` per call, so a worker thread can read an app
/// that may not answer without touching the main thread's connection.
class ThreadConnection {
public:
    explicit ThreadConnection(int timeoutMs);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;
    bool isConnected() const;
    /// Hands the signal `name` of `interface`, from any sender, to `slot` of `receiver` (an
    /// object of this thread that outlives the connection) until the connection ends. The
    /// listeners go before the connection: each signal they are handed holds the connection
    /// until it is delivered, and one that came in as the last hold went brought the dropped
    /// connection back, for the bus's thread to delete it twice.
    bool listen(const QString& interface, const QString& name, QObject* receiver, const char* slot);

private:
    struct Listener {
        QString interface;
        QString name;
        QObject* receiver;
        QByteArray slot;
    };
    QString m_name;
    QList<Listener> m_listeners;
};


/// The roles and states the readers look for (AtspiRole and AtspiStateType values), so callers
/// need not include the accessibility toolkit's headers.
extern const uint roleDocumentWeb;
extern const uint roleEntry;
extern const uint rolePasswordText;
extern const uint stateActive;
extern const uint stateEditable;
extern const uint stateFocused;

/// One accessible object: the bus name of its app and its object path.
struct Node {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty(); }
};

/// The connection to the accessibility bus (asked of org.a11y.Bus once), or a disconnected one.
QDBusConnection bus();
/// The process behind a name on the accessibility bus (the bus daemon's answer, waiting at most
/// `timeoutMs`), or 0 when the daemon does not say.
qint64 processOfName(const QString& busName, int timeoutMs);
/// The root object of the app of that process, or a null node.
Node applicationForPid(qint64 pid);
QList<Node> children(const Node& node);
/// The role (AtspiRole value), or none when the object does not answer.
std::optional<uint> role(const Node& node);
/// Whether the object's state set holds the state (AtspiStateType value).
bool hasState(const Node& node, uint state);
/// A document attribute ("DocURL"), empty when absent.
QString documentAttribute(const Node& node, const QString& name);
/// The object's whole text, or none without a text interface.
std::optional<QString> text(const Node& node);
/// The object's accessible name, or none when it does not answer.
std::optional<QString> name(const Node& node);
/// The caret offset of the object's text as the app counts it, or none.
std::optional<qint64> caretOffset(const Node& node);
/// The object's text length as the app counts it (CharacterCount), or none.
std::optional<qint64> characterCount(const Node& node);
/// The first object with the state, looked for breadth first with the app's active window's
/// subtree first, visiting at most `nodeBudget` objects before `deadline`; a null node when none.
Node findWithState(const Node& application, uint state, uint activeState, int nodeBudget,
                   const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));

}
