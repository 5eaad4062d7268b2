#pragma once
// The running processes of our own user, read from /proc, and a watch over their names.
//
// Each process is known by up to three names: its `comm` (the kernel's short name), the file
// name of its executable and the file name of its argv[0] (what a launcher or a renamed copy
// shows). A scan lists the numbered folders of /proc; a process seen before is checked with one
// read of its kept-open `comm` (which fails once the process is gone, and changes when it runs
// another program: then its names are read again), so a scan of a few hundred processes costs
// a few hundred small reads, not thousands of opens. The first of a process's first two arguments
// that is no option is read with them (an interpreter's script): no watch counts it, the window
// list looks a window's app up by it. Who started a process and when, the environment it was
// started with, its command line and its program are read for one process at a time, when asked.
//
// The watch reports names: a name is launched when its first process appears and terminated
// when its last one is gone. Starting the watch takes the baseline (what runs already is no
// launch). It looks again only when the desktop says that something started or ended
// (`desktopChanged`: a window the window manager lists came or went, a client of the session
// bus connected or left, which every desktop application does as it starts and quits): one
// scan a quarter of a second later, another two seconds after the last such change (for the
// processes an application starts after its first), and none while nothing changes.
//
// The scans of /proc run on a worker thread and report on the main thread: reading
// another process's command line waits for that process's memory lock, and a browser that is
// starting holds it for long stretches (and a process that ends during the read leaves the
// reader to free its memory), so a scan on the main thread held the app's windows and bus
// answers for hundreds of milliseconds on a busy machine. An injected lister is answered on the
// spot unless `setBackgroundScans(true)` asks otherwise. For the same reason the window list's
// lookup of a window's process (Platform/WaylandToplevels.h) scans, and reads environments, on
// the front-app tracker's thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;

class UserProcesses {
public:
    struct Process {
        qint64 pid = 0;
        QStringList names; ///< comm, executable file name, argv[0] file name: each once, in that order
        QString script;    ///< file name of the first of argv[1] and argv[2] that is no option; empty where none
    };
    struct Start {
        qint64 parent = 0; ///< the process that started it (or took it over since)
        qint64 ticks = 0;  ///< when, in clock ticks since boot
    };

    /// `procRoot`: /proc, or a folder laid out like it (for tests).
    explicit UserProcesses(const QString& procRoot = QStringLiteral("/proc"));
    ~UserProcesses();
    UserProcesses(const UserProcesses&) = delete;
    UserProcesses& operator=(const UserProcesses&) = delete;

    /// One look at /proc: our user's processes in the order /proc lists them.
    QList<Process> scan();
    /// The names of the processes of the last scan, each with its number of processes.
    static QHash<QString, int> countNames(const QList<Process>& processes);
    /// The parent and start of a process; none once it is gone.
    std::optional<Start> started(qint64 pid) const;
    /// The variables of the environment a process was started with (empty when unreadable). Like
    /// its command line, this waits while the process holds its memory lock.
    QHash<QByteArray, QByteArray> environment(qint64 pid) const;
    /// The arguments of a process's command line, argv[0] first (empty when unreadable); waits
    /// on its memory lock too.
    QList<QByteArray> arguments(qint64 pid) const;
    /// The file name of a process's executable, else its command name (empty once it is gone):
    /// no wait on its memory lock.
    QString program(qint64 pid) const;
    /// Descriptors kept open between scans (one per known process, within a budget).
    int keptOpen() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class ProcessWatcher : public QObject {
    Q_OBJECT
public:
    /// After a change of the desktop: the first scan, and the one after the last change.
    static constexpr std::chrono::milliseconds settleDelay{250};
    static constexpr std::chrono::milliseconds lateDelay{2000};
    using Lister = std::function<QList<UserProcesses::Process>()>;

    /// `clock`: default the shared clock; `lister`: default a scan of /proc.
    explicit ProcessWatcher(Clock* clock = nullptr, Lister lister = {}, QObject* parent = nullptr);
    ~ProcessWatcher() override;

    /// Watching is counted: each `start` needs its `stop`. The first start takes the baseline:
    /// at once with a lister of the caller's own, on a worker thread with the /proc scan (reading
    /// another process's command line waits on that process's memory lock, which a starting or
    /// swapping process can hold for seconds), announced by `scanned`.
    void start();
    void stop();
    bool isWatching() const { return m_watchers > 0; }
    /// One scan now, on this thread.
    void scanNow();
    /// Something on the desktop started or ended: while watching, scans follow (see above).
    void desktopChanged();
    /// Clients connecting to and leaving the session bus count as changes of the desktop.
    void followSessionBusClients();
    /// Whether the timer's scans run on a worker thread (default: with the /proc lister only).
    void setBackgroundScans(bool on) { m_backgroundScans = on; }
    /// The names running at the last scan. When not watching, a scan is taken at once with a
    /// lister of the caller's own; with background scans one is started and `scanned` says when
    /// its names are in (until then the last known ones, none before the first scan).
    QSet<QString> runningNames();
    /// Whether a scan has been taken since the watcher was made.
    bool hasScanned() const { return m_scanned; }
    /// Whether the watching has its baseline (the first start's scan is in).
    bool hasBaseline() const { return isWatching() && m_scanned && !m_baselinePending; }

signals:
    void processLaunched(const QString& name);
    void processTerminated(const QString& name);
    /// A background scan's names are in (after its launches and terminations were sent).
    void scanned();

private slots:
    void busNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Scanner;
    void scanInBackground();
    void apply(const QHash<QString, int>& now);
    void cancelScans();
    void setBusFollowed(bool on);

    Clock& m_clock;
    std::shared_ptr<Scanner> m_scanner; ///< shared with a scan running on a worker thread
    QHash<QString, int> m_counts;
    int m_watchers = 0;
    quint64 m_soonScan = 0;
    quint64 m_lateScan = 0;
    bool m_followBus = false;
    bool m_busFollowed = false;
    bool m_backgroundScans = false;
    bool m_scanRunning = false;
    bool m_scanAgain = false; // a scan was due while one read
    bool m_baselinePending = false;
    bool m_scanned = false;
};
