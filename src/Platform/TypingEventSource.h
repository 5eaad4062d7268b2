#pragma once
// What autocomplete sees of the user's typing in any app: every key press with the characters
// it types, and every left click with its screen position. Observing only; nothing is
// consumed. The X11 implementation is X11TypingEventSource; tests drive a plain instance.

#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>

struct TypedKeyEvent {
    quint16 keyCode = 0;                 ///< the app's key code (Platform/KeyCodes.h)
    QString characters;                  ///< what the key types with the held modifiers
    QString charactersIgnoringModifiers; ///< what it types without them
    quint64 flags = 0;                   ///< KeyCodes flags held
    bool postedByThisApp = false;        ///< the app injected this key itself
};
Q_DECLARE_METATYPE(TypedKeyEvent)

class TypingEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TypingEventSource() override = default;
    /// Starts watching; false with `problem()` set when the desktop does not allow it. A source
    /// whose desktop does not answer in time returns true and comes up later, or stops and
    /// reports `startFailed`.
    virtual bool start() { m_running = true; return true; }
    virtual void stop() { m_running = false; }
    virtual bool isRunning() const { return m_running; }
    virtual QString problem() const { return {}; }

signals:
    /// On the main thread, in order.
    void keyDown(const TypedKeyEvent& event);
    void leftMouseDown(const QPointF& screenPosition);
    /// A start that returned true failed afterwards: the source is stopped, `problem()` says why.
    void startFailed(const QString& problem);

private:
    bool m_running = false;
};
