#pragma once
// The active window of a wlroots compositor from its list of every client's windows (the wlr
// foreign toplevel management protocol: each window's app id, title and states), for the front
// app where the compositor has no IPC of sway's. Apps off the accessibility bus (terminals, apps
// started without it) are seen too.
//
// The protocol names no process: the one of the active window's app id is looked up among the
// user's processes (`processOfAppId`).
//
// Lives on the thread that made it (the front-app tracker's): its own Wayland connection is read
// there as the compositor writes, and nothing waits on the compositor.

#include <QObject>
#include <QString>
#include <memory>

class WaylandToplevels : public QObject {
    Q_OBJECT
public:
    explicit WaylandToplevels(QObject* parent = nullptr);
    ~WaylandToplevels() override;

    /// Connects and asks for the list. False where there is no Wayland display; whether the
    /// compositor has the list is told by `offered` or `notOffered` once it has answered.
    bool start();

    /// The process of a window of app id `appId`: a process of this user whose program (its
    /// executable, command name or first argument, or a script's name after an interpreter) is
    /// named by the app id (whole, or its last dot-separated part: "org.kde.kate" is kate, any
    /// case) or by the Exec line of the app id's desktop file. Those started in this desktop
    /// session (their environment names this process's Wayland display) go before the others (a
    /// second session of the user's runs apps of the same names). Of several, the first of a tree
    /// of them (a browser's main process, not its content processes); of several such, the
    /// newest. 0 where none matches. `procRoot` is /proc and `display` this process's display
    /// socket (XDG_RUNTIME_DIR/WAYLAND_DISPLAY) unless a test gives others.
    static qint64 processOfAppId(const QString& appId, const QString& procRoot = QStringLiteral("/proc"), const QString& display = {});
    /// The Wayland display socket an environment names (WAYLAND_DISPLAY, below XDG_RUNTIME_DIR
    /// unless absolute; "wayland-0" where unset), empty without XDG_RUNTIME_DIR for a relative one.
    static QString displaySocket(const QString& runtimeDir, const QString& waylandDisplay);

signals:
    /// The compositor has the list: the active window follows.
    void offered();
    /// The compositor has no such list (or the connection failed).
    void notOffered();
    /// A window became the active one (`pid` 0: no process found for its app id).
    void activated(qint64 pid, const QString& appId, const QString& title);
    /// No window is active now (the active one closed or lost the focus to nothing).
    void noneActive();
    /// The compositor ended the list or the connection.
    void lost();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
