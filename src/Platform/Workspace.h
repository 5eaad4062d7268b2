#pragma once
// The running applications of the desktop as the rest of the app sees them: which app is in
// front, which app a window belongs to, and when the user switches apps. On X11 this reads the
// EWMH properties of the window manager (_NET_ACTIVE_WINDOW, _NET_WM_PID), WM_CLASS, /proc and
// the desktop files of the XDG application folders.
//
// An app's "bundle identifier" is its desktop-file id ("org.mozilla.firefox"), else the class
// part of its WM_CLASS. "This app" is our own process (by process id).
//
// In a Wayland session the app in front comes from the compositor's IPC or the accessibility
// bus (Platform/WaylandFrontApp): no window ids, and no activation (a client may not raise
// another's window). Without either display (offscreen) the workspace reports itself
// unavailable and knows no frontmost application; it never invents one.

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ProcessWatcher;
class QSocketNotifier;
struct X11App;

class Workspace : public QObject {
    Q_OBJECT
public:
    /// A handle on a running application, taken from one of its top-level windows.
    struct RunningApplication {
        qint64 processIdentifier = 0;   ///< 0 when the window does not say (_NET_WM_PID missing)
        QString bundleIdentifier;       ///< desktop-file id, else WM_CLASS class; may be empty
        QString localizedName;          ///< desktop file's Name, else WM_CLASS class, else window title
        QString wmClassInstance;
        QString wmClassName;
        QString desktopFilePath;        ///< the desktop file that was matched, if any
        quint64 windowId = 0;           ///< the top-level window it was seen through

        bool operator==(const RunningApplication& other) const
        {
            return processIdentifier == other.processIdentifier && bundleIdentifier == other.bundleIdentifier
                && windowId == other.windowId;
        }
    };

    /// `applicationDirs`: folders holding .desktop files, searched in order; empty means the XDG
    /// defaults ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS + /applications).
    explicit Workspace(QStringList applicationDirs = {}, QObject* parent = nullptr);
    ~Workspace() override;
    static Workspace& shared();

    /// True when an X11 display answers and its window manager publishes _NET_ACTIVE_WINDOW, or
    /// in a Wayland session (where the app in front is followed from events).
    virtual bool isAvailable() const;
    /// Why the workspace is unavailable (empty when it is available).
    QString unavailableReason() const { return m_unavailableReason; }

    /// The application owning the active window; none without a display or an active window.
    /// Asks the display (X11: several round trips) on the calling thread.
    virtual std::optional<RunningApplication> frontmostApplication() const;
    /// The application in front as the workspace last read it, off the main thread, when the
    /// active window changed: no round trip to the display, for what runs at each key. Where
    /// no window manager keeps _NET_ACTIVE_WINDOW, each call also starts a read off this thread,
    /// and a change it finds is reported by applicationActivated. None until the display first
    /// answered, a moment after the workspace is made. Without a display: frontmostApplication().
    std::optional<RunningApplication> followedFrontmostApplication();
    /// What `askFrontmostApplication` hands on: the app in front (none: no active window), or
    /// nothing at all when the display did not answer by the deadline.
    using FrontAnswer = std::optional<std::optional<RunningApplication>>;
    /// frontmostApplication() for the main thread, which it never holds: the display is asked on
    /// a desktop-wait thread (another client holding the X server holds that thread alone), and
    /// `then` gets the answer on the main thread, or an empty answer once `deadline` on `clock`
    /// has passed (an answer after that is dropped). Nothing runs once `context` is gone. A
    /// stand-in's, or none without a display: at once, on this thread.
    void askFrontmostApplication(QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                                 std::function<void(FrontAnswer)> then) const;
    /// The applications with a window on the window manager's client list, as last read off the
    /// main thread: no round trip to the display, for lists shown to the user. Read again when
    /// that list changes, and with each call (a change it finds is reported by
    /// openApplicationsChanged). Empty without an X11 display.
    QList<RunningApplication> openApplications();
    /// The active top-level window (0 when none or unavailable).
    quint64 activeWindow() const;
    /// The application owning `window`; none when the window does not exist.
    std::optional<RunningApplication> applicationForWindow(quint64 window) const;

    /// A running application (not this app) with the bundle identifier: the frontmost one when
    /// it matches, else the first managed window's app that does. None when unavailable.
    std::optional<RunningApplication> runningApplication(const QString& bundleIdentifier) const;

    /// runningApplication() for the main thread, which it never holds: the display is asked on a
    /// desktop-wait thread, and `then` gets the app on the main thread, or none once `deadline`
    /// on `clock` has passed (an answer after that is dropped). Nothing runs once `context` is
    /// gone. Without a display: none, at once.
    void askRunningApplication(const QString& bundleIdentifier, QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                               std::function<void(std::optional<RunningApplication>)> then) const;

    /// Asks the window manager to bring the app's window forward (_NET_ACTIVE_WINDOW request, as
    /// a pager does). False when unavailable or the window is gone.
    bool activate(const RunningApplication& app);
    /// activate() for the main thread: the request goes out from a desktop-wait thread (another
    /// client holding the X server holds that thread alone), and `then` gets on the main thread
    /// whether it went out, or false once `deadline` on `clock` has passed. Nothing runs once
    /// `context` is gone. Without a display: false, at once.
    void activateOffThread(const RunningApplication& app, QObject* context, Clock& clock, std::chrono::milliseconds deadline,
                           std::function<void(bool)> then) const;

    /// Our user's running processes and the watch over their names (Platform/UserProcesses.h);
    /// it needs no display. It looks again when the shared workspace's windows change and when
    /// a client comes to or leaves the session bus.
    static ProcessWatcher& processes();

    /// Our own process id; the application with this pid is "this app".
    static qint64 currentProcessIdentifier();
    /// The bundle identifier of this app: the desktop file name set on the application, else its name.
    static QString currentBundleIdentifier();
    static bool isThisApp(const RunningApplication& app);

    /// The desktop-file id for a process and its WM_CLASS, looked up as described in the .cpp.
    /// Returns the id and the file path; none when nothing matches.
    struct DesktopEntry {
        QString id;
        QString path;
        QString name;
    };
    std::optional<DesktopEntry> desktopEntryFor(qint64 pid, const QString& wmInstance, const QString& wmClass,
                                                const QString& windowAppId = {}) const;
    QStringList applicationDirs() const;

signals:
    /// Another application became the frontmost one (emitted on the main thread when the
    /// active window changes to a window of a different process or app).
    void applicationActivated(const Workspace::RunningApplication& app);
    /// The window manager's list of application windows changed (one opened or closed).
    void windowsChanged();
    /// openApplications() read anew (main thread).
    void openApplicationsChanged();

protected:
    /// For stand-ins in tests: an unavailable workspace that emits only what it is told.
    struct NoDisplay {};
    Workspace(NoDisplay, QObject* parent);

private:
    struct Reads;
    void drainEvents();
    /// Reads the app in front off this thread; `frontRead` emits applicationActivated when it
    /// is another than before.
    void frontChanged();
    void frontRead(const std::optional<RunningApplication>& front, bool switchesFollowed);
    /// Reads the apps of the client list off this thread, one read at a time.
    void readOpenApplications();
    static std::optional<RunningApplication> frontmostOf(const Reads& reads);
    static std::optional<RunningApplication> runningOf(const Reads& reads, const QString& bundleIdentifier);
    static std::optional<RunningApplication> applicationOf(const Reads& reads, quint64 window);
    static RunningApplication describe(const Reads& reads, const X11App& window);
    static std::optional<DesktopEntry> entryFor(const Reads& reads, qint64 pid, const QString& wmInstance, const QString& wmClass,
                                                const QString& windowAppId);
    static std::optional<DesktopEntry> readDesktopFile(const QString& path, const QString& id);
    static std::optional<DesktopEntry> entryById(const Reads& reads, const QString& id);

    struct X11;
    /// The display answered (off the main thread): `x` is the connection that follows it, none
    /// when it could not be made.
    void connectedToDisplay(std::shared_ptr<X11> x, const std::optional<RunningApplication>& front, bool switchesFollowed,
                            const QString& display);
    std::shared_ptr<X11> m_x;
    struct DesktopIndex;
    std::shared_ptr<Reads> m_reads;
    QSocketNotifier* m_notifier = nullptr;
    QString m_unavailableReason;
    bool m_wayland = false;
    qint64 m_lastActivePid = -1;
    QString m_lastActiveBundle;
    bool m_frontReading = false;
    bool m_frontAgain = false;
    std::optional<RunningApplication> m_front; ///< as last read off this thread
    QList<RunningApplication> m_open;          ///< as last read off this thread
    bool m_openReading = false;
    bool m_openAgain = false;
    bool m_switchesFollowed = true; ///< _NET_ACTIVE_WINDOW is kept up (or the Wayland tracker follows)
};

Q_DECLARE_METATYPE(Workspace::RunningApplication)
