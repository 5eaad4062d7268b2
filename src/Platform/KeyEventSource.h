#pragma once
// What the hotkeys see of the keyboard, and how they ask for key combinations to be kept
// from the focused app. The X11 implementation is X11KeyEventSource; tests use a recording
// source. Key codes and flags are the app's own (Platform/KeyCodes.h).

#include <QList>
#include <QObject>
#include <QString>

struct KeyEvent {
    enum class Type { keyDown, flagsChanged };
    Type type = Type::keyDown;
    quint16 keyCode = 0;
    /// The modifier flags held after this event.
    quint64 flags = 0;
    /// flagsChanged: whether the key that changed is now down (Caps Lock is read from this).
    bool keyIsDown = true;
    /// True when the app itself synthesised the event (typing dictated text, say).
    bool postedByThisApp = false;
    /// The X server's time of the event in milliseconds (it wraps); 0 when unknown.
    quint32 time = 0;

    static KeyEvent keyDown(quint16 keyCode, quint64 flags) { return {Type::keyDown, keyCode, flags, true, false}; }
    static KeyEvent flagsChanged(quint16 keyCode, quint64 flags, bool down) { return {Type::flagsChanged, keyCode, flags, down, false}; }
};

/// A key combination to consume: `keyCode` with all of `requiredFlags`, plus any of
/// `optionalFlags`, and nothing else (Caps Lock and Num Lock never matter).
struct KeyGrab {
    quint16 keyCode = 0;
    quint64 requiredFlags = 0;
    quint64 optionalFlags = 0;
    /// Who wants it ("Read Aloud", ...), for the conflict text.
    QString owner;

    bool operator==(const KeyGrab& o) const
    {
        return keyCode == o.keyCode && requiredFlags == o.requiredFlags && optionalFlags == o.optionalFlags && owner == o.owner;
    }
};

class KeyEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KeyEventSource() override = default;

    /// Starts watching. False with `problem()` set when the desktop does not allow it. A source
    /// whose desktop does not answer in time returns true and comes up later, or stops and
    /// reports `startFailed`.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    /// Why the source can't run (empty while it can).
    virtual QString problem() const = 0;

    /// Replaces the set of consumed combinations without waiting for the desktop: the grabs
    /// are made elsewhere, in the order asked for, and `grabsSet` reports each request's
    /// outcome later. Returns the request's number (they count up from 1).
    virtual quint64 setGrabs(const QList<KeyGrab>& grabs) = 0;
    /// Switches the Caps Lock lock off (Caps Lock as the dictation key never locks capitals).
    virtual void clearCapsLock() = 0;

signals:
    /// Every key-down and modifier change of the keyboard, on the main thread, in order.
    void keyEvent(const KeyEvent& event);
    /// A media key went down (its type as `KeyCodes::mediaKeyTypeForKeysym` gives it).
    void mediaKeyDown(int type);
    /// The grabs of request `request` are in place, except `conflicts`: those another program
    /// already holds (they stay unconsumed; their keys are still seen). Always on the main
    /// thread from the event loop, never from inside `setGrabs`; a request made while the
    /// source is stopped reports no conflict.
    void grabsSet(quint64 request, const QList<KeyGrab>& conflicts);
    /// A start that returned true failed afterwards: the source is stopped, `problem()` says why.
    void startFailed(const QString& problem);
};
