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
// Starting opens both connections on a thread of its own and waits for it `startWait` at most:
// a server that does not answer by then (stuck) holds the main thread no longer, and the source
// comes up once it answers (the grabs asked for meanwhile are made then) or reports
// `startFailed`. Stopping lets go of the grabs and closes the connections on another thread; a
// new start opens its connections only after that.
//
// Wayland sessions don't allow either; the source then reports itself unavailable.

#include "Platform/KeyEventSource.h"
#include "Platform/X11ConnectionRun.h"

#include <QProcessEnvironment>
#include <chrono>
#include <memory>

class X11KeyEventSource : public KeyEventSource {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds startWait = X11ConnectionRun::startWait;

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

    /// Waits until every stopped source has closed its connections; false when `within` ran
    /// out first (at exit, and for tests that end the X server next).
    static bool waitUntilClosed(std::chrono::milliseconds within);

    /// The combinations currently grabbed (tests, diagnostics).
    QList<KeyGrab> heldGrabs() const;
    /// The X key codes those grabs are on now (tests, diagnostics).
    QList<int> grabbedKeyCodes() const;

private:
    struct Private;
    std::shared_ptr<Private> d; // the run since start; none while stopped
    QString m_problem;
    quint64 m_grabRequests = 0;
};
