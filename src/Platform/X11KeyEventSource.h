#pragma once
// The keyboard as the hotkeys see it on an X11 desktop.
//
// Observing: XInput2 raw key events of the root window, on an X connection and a thread of
// their own ("Quorvel Hotkey Event Tap"). Raw events arrive for every app, also while some
// client holds a grab, and the events are handed to the main thread in order. Modifier state
// is tracked from the keys themselves, because X11 can't tell Left from Right Control in a
// modifier mask. Events the app injected itself (InjectedKeyMarks) are marked as such.
//
// Consuming: XGrabKey on a second connection, only for the combinations asked for, each with the
// Caps Lock / Num Lock variants. That connection belongs to a thread of its own ("Quorvel Key
// Grabs"): it makes the grabs asked for (each a round trip, since a grab another program already
// holds fails with BadAccess only once the server has answered) and reports the refused ones
// back as conflicts, and it makes the grabs again when the keyboard mapping moves a grabbed key
// (a layout switch, a key code lent for typing). The main thread never waits on them.
//
// Wayland sessions don't allow either; the source then reports itself unavailable.

#include "Platform/KeyEventSource.h"

#include <QProcessEnvironment>
#include <memory>

class X11KeyEventSource : public KeyEventSource {
    Q_OBJECT
public:
    explicit X11KeyEventSource(QObject* parent = nullptr);
    ~X11KeyEventSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;
    QString problem() const override { return m_problem; }
    quint64 setGrabs(const QList<KeyGrab>& grabs) override;
    void clearCapsLock() override;

    /// Why this session can't have global hotkeys at all (Wayland, no display); empty if it can.
    static QString sessionProblem(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    /// "Trusted for input": XInput2 2.2 and XTEST answer on the display. Empty when they do.
    static QString probe();

    /// The combinations currently grabbed (tests, diagnostics).
    QList<KeyGrab> heldGrabs() const;
    /// The X key codes those grabs are on now (tests, diagnostics).
    QList<int> grabbedKeyCodes() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_problem;
    quint64 m_grabRequests = 0;
};
