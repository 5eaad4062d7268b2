#include "Platform/UserProcesses.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QDBusConnection>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <unordered_map>

namespace {

/// At most this many descriptors stay open between scans (and never more than a quarter of the
/// process's limit); processes beyond it are read the slow way.
int descriptorBudget()
{
    rlimit limit{};
    long cap = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cap = std::min<long>(cap, long(limit.rlim_cur / 4));
    return int(std::max<long>(cap, 0));
}

QString fileNameOf(const char* path, ssize_t length)
{
    QByteArray bytes(path, int(length));
    // A running program whose file was replaced reads "/usr/bin/x (deleted)".
    if (bytes.endsWith(" (deleted)"))
        bytes.chop(10);
    const int slash = bytes.lastIndexOf('/');
    return QString::fromUtf8(slash >= 0 ? bytes.mid(slash + 1) : bytes);
}

/// The file name of the first of the first two arguments that is no option; `at` is the zero byte
/// that ends argv[0], `end` the end of what was read of the command line.
QString scriptOf(const char* at, const char* end)
{
    for (int i = 0; i < 2 && at < end; ++i) {
        const char* arg = at + 1;
        const char* stop = arg < end ? static_cast<const char*>(std::memchr(arg, '\0', size_t(end - arg))) : nullptr;
        if (!stop)
            stop = end;
        if (stop > arg && *arg != '-')
            return fileNameOf(arg, stop - arg);
        at = stop;
    }
    return {};
}

/// The comm text from a read of /proc/<pid>/comm (newline dropped).
QByteArray commOf(const char* buffer, ssize_t length)
{
    if (length <= 0)
        return {};
    QByteArray comm(buffer, int(length));
    if (comm.endsWith('\n'))
        comm.chop(1);
    return comm;
}

}

struct UserProcesses::State {
    struct Entry {
        bool ours = false;
        int commFd = -1;
        QByteArray comm;
        QStringList names;
        QString script;
        bool seen = false;
    };
    /// What the readers take from /proc/<pid>/stat.
    struct Stat {
        qint64 parent = 0;
        unsigned long flags = 0;
        unsigned long long start = 0;
    };
    QByteArray root;
    int proc = -1;
    uid_t me = getuid();
    int budget = descriptorBudget();
    int open = 0;
    std::unordered_map<qint64, Entry> entries;

    explicit State(const QString& procRoot) : root(QFile::encodeName(procRoot)) { reach(); }

    /// Opens the /proc folder if it is not open yet.
    bool reach()
    {
        if (proc < 0)
            proc = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return proc >= 0;
    }

    ~State()
    {
        for (auto& [pid, e] : entries)
            if (e.commFd >= 0)
                ::close(e.commFd);
        if (proc >= 0)
            ::close(proc);
    }

    void drop(Entry& e)
    {
        if (e.commFd >= 0) {
            ::close(e.commFd);
            --open;
        }
        e.commFd = -1;
    }

    /// The file name of the process's executable (empty where unreadable).
    QString exeName(const char* pid) const
    {
        char path[320];
        char buffer[4096];
        std::snprintf(path, sizeof path, "%s/exe", pid);
        const ssize_t n = ::readlinkat(proc, path, buffer, sizeof buffer);
        return n > 0 ? fileNameOf(buffer, n) : QString();
    }

    /// One of the process's files whole, up to a mebibyte (empty where unreadable).
    QByteArray readWhole(const char* pid, const char* file) const
    {
        QByteArray all;
        char path[320];
        std::snprintf(path, sizeof path, "%s/%s", pid, file);
        const int fd = proc >= 0 ? ::openat(proc, path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0)
            return all;
        char buffer[4096];
        ssize_t n = 0;
        while (all.size() < (1 << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        ::close(fd);
        return all;
    }

    /// Reads the three names of a process of ours (`comm` already read).
    void readNames(const char* pid, Entry& e)
    {
        e.names.clear();
        e.script.clear();
        const QString comm = QString::fromUtf8(e.comm);
        if (!comm.isEmpty())
            e.names << comm;
        const QString exe = exeName(pid);
        if (!exe.isEmpty() && !e.names.contains(exe))
            e.names << exe;
        char path[320];
        char buffer[4096];
        std::snprintf(path, sizeof path, "%s/cmdline", pid);
        const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
            ::close(fd);
            if (n > 0) {
                const ssize_t end = ssize_t(::strnlen(buffer, size_t(n)));
                const QString name = fileNameOf(buffer, end);
                if (!name.isEmpty() && !e.names.contains(name))
                    e.names << name;
                e.script = scriptOf(buffer + end, buffer + n);
            }
        }
    }

    /// How many of parent, flags and start a read of the process's stat gave (0: unreadable).
    int readStat(const char* pid, Stat* out) const
    {
        char path[320];
        char buffer[1024];
        std::snprintf(path, sizeof path, "%s/stat", pid);
        const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            return 0;
        buffer[n] = '\0';
        // The name (field 2) is in parentheses and may hold any character: the fields count from
        // its last parenthesis. State (3), parent (4), four more, flags (9), twelve more, start (22).
        const char* at = std::strrchr(buffer, ')');
        if (!at)
            return 0;
        long long parent = 0;
        const int read = std::sscanf(at + 1, " %*c %lld %*d %*d %*d %*d %lu %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                                     &parent, &out->flags, &out->start);
        out->parent = parent;
        return std::max(read, 0);
    }

    /// Whether the process is one of the kernel's own threads (its flags say PF_KTHREAD): they
    /// belong to root, so for root they were half of every scan, and no program runs in one.
    bool isKernelThread(const char* pid) const
    {
        Stat stat;
        if (readStat(pid, &stat) < 2)
            return false;
        constexpr unsigned long kernelThread = 0x00200000; // PF_KTHREAD
        return (stat.flags & kernelThread) != 0;
    }

    /// Takes a process seen for the first time (or again after its pid was reused).
    void learn(const char* pid, Entry& e)
    {
        e = Entry{};
        struct stat info{};
        if (::fstatat(proc, pid, &info, 0) != 0)
            return;
        e.ours = info.st_uid == me && !isKernelThread(pid);
        if (!e.ours)
            return;
        char path[320];
        char buffer[64];
        std::snprintf(path, sizeof path, "%s/comm", pid);
        const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        e.comm = commOf(buffer, n);
        if (open < budget) {
            e.commFd = fd;
            ++open;
        } else {
            ::close(fd);
        }
        readNames(pid, e);
    }

    /// Re-checks a known process of ours: false when it is gone.
    bool recheck(const char* pid, Entry& e)
    {
        char buffer[64];
        ssize_t n = -1;
        if (e.commFd >= 0) {
            n = ::pread(e.commFd, buffer, sizeof buffer, 0);
        } else {
            char path[320];
            std::snprintf(path, sizeof path, "%s/comm", pid);
            const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                n = ::pread(fd, buffer, sizeof buffer, 0);
                ::close(fd);
            }
        }
        if (n <= 0)
            return false;
        const QByteArray comm = commOf(buffer, n);
        if (comm != e.comm) {
            // It runs another program now.
            e.comm = comm;
            readNames(pid, e);
        }
        return true;
    }
};

UserProcesses::UserProcesses(const QString& procRoot) : m_state(std::make_unique<State>(procRoot)) {}

UserProcesses::~UserProcesses() = default;

int UserProcesses::keptOpen() const { return m_state->open; }

QList<UserProcesses::Process> UserProcesses::scan()
{
    State& s = *m_state;
    QList<Process> out;
    if (!s.reach())
        return out;
    // A descriptor of its own for the listing, so the kept one stays for the reads.
    const int listing = ::openat(s.proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return out;
    }
    for (auto& [pid, e] : s.entries)
        e.seen = false;
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (name[0] < '1' || name[0] > '9')
            continue;
        char* end = nullptr;
        const qint64 pid = std::strtoll(name, &end, 10);
        if (!end || *end != '\0')
            continue;
        auto [it, fresh] = s.entries.try_emplace(pid);
        State::Entry& e = it->second;
        if (fresh) {
            s.learn(name, e);
        } else if (e.ours && !s.recheck(name, e)) {
            // Gone, and its number already taken by a new process.
            s.drop(e);
            s.learn(name, e);
        }
        e.seen = true;
        if (e.ours && !e.names.isEmpty())
            out << Process{pid, e.names, e.script};
    }
    ::closedir(dir);
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (!it->second.seen) {
            s.drop(it->second);
            it = s.entries.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

QHash<QString, int> UserProcesses::countNames(const QList<Process>& processes)
{
    QHash<QString, int> counts;
    for (const Process& p : processes)
        for (const QString& n : p.names)
            ++counts[n];
    return counts;
}

std::optional<UserProcesses::Start> UserProcesses::started(qint64 pid) const
{
    const QByteArray number = QByteArray::number(pid);
    State::Stat stat;
    if (m_state->proc < 0 || m_state->readStat(number.constData(), &stat) < 3)
        return std::nullopt;
    return Start{stat.parent, qint64(stat.start)};
}

QHash<QByteArray, QByteArray> UserProcesses::environment(qint64 pid) const
{
    QHash<QByteArray, QByteArray> variables;
    for (const QByteArray& item : m_state->readWhole(QByteArray::number(pid).constData(), "environ").split('\0')) {
        const qsizetype eq = item.indexOf('=');
        if (eq > 0)
            variables.insert(item.left(eq), item.mid(eq + 1)); // a later one of a name counts
    }
    return variables;
}

QList<QByteArray> UserProcesses::arguments(qint64 pid) const
{
    QList<QByteArray> items = m_state->readWhole(QByteArray::number(pid).constData(), "cmdline").split('\0');
    if (items.last().isEmpty())
        items.removeLast(); // after the zero byte that ends the last one
    return items;
}

QString UserProcesses::program(qint64 pid) const
{
    const QByteArray number = QByteArray::number(pid);
    if (QString exe = m_state->exeName(number.constData()); !exe.isEmpty())
        return exe;
    const QByteArray comm = m_state->readWhole(number.constData(), "comm");
    return QString::fromUtf8(commOf(comm.constData(), comm.size()));
}

// ---- ProcessWatcher ------------------------------------------------------------------------------

/// The lister and what it reads, behind one lock: a scan on a worker thread and one on the
/// watcher's thread never read the same /proc state at once.
struct ProcessWatcher::Scanner {
    std::mutex lock;
    std::unique_ptr<UserProcesses> processes;
    Lister lister;
    QHash<QString, int> counts()
    {
        std::lock_guard guard(lock);
        return UserProcesses::countNames(lister());
    }
};

ProcessWatcher::ProcessWatcher(Clock* clock, Lister lister, QObject* parent)
    : QObject(parent), m_clock(clock ? *clock : Clock::shared()), m_scanner(std::make_shared<Scanner>())
{
    m_scanner->lister = std::move(lister);
    if (!m_scanner->lister) {
        m_scanner->processes = std::make_unique<UserProcesses>();
        m_scanner->lister = [p = m_scanner->processes.get()] { return p->scan(); };
        m_backgroundScans = true;
    }
}

ProcessWatcher::~ProcessWatcher()
{
    cancelScans();
    m_scanAgain = false;
    setBusFollowed(false);
}

void ProcessWatcher::start()
{
    if (m_watchers++ > 0)
        return;
    if (m_backgroundScans) {
        m_baselinePending = true;
        scanInBackground();
    } else {
        m_counts = m_scanner->counts();
        m_scanned = true;
    }
    setBusFollowed(m_followBus);
}

void ProcessWatcher::stop()
{
    if (m_watchers == 0 || --m_watchers > 0)
        return;
    cancelScans();
    setBusFollowed(false);
}

void ProcessWatcher::cancelScans()
{
    if (m_soonScan)
        m_clock.cancel(m_soonScan);
    if (m_lateScan)
        m_clock.cancel(m_lateScan);
    m_soonScan = m_lateScan = 0;
}

void ProcessWatcher::desktopChanged()
{
    if (!isWatching())
        return;
    QPointer<ProcessWatcher> self(this);
    // A burst of changes (an application and its helpers starting) gives one scan soon after
    // its first change and one after its last.
    if (!m_soonScan)
        m_soonScan = m_clock.singleShot(settleDelay, [self] {
            if (!self)
                return;
            self->m_soonScan = 0;
            self->scanInBackground();
        });
    if (m_lateScan)
        m_clock.cancel(m_lateScan);
    m_lateScan = m_clock.singleShot(lateDelay, [self] {
        if (!self)
            return;
        self->m_lateScan = 0;
        self->scanInBackground();
    });
}

void ProcessWatcher::followSessionBusClients()
{
    m_followBus = true;
    setBusFollowed(isWatching());
}

void ProcessWatcher::setBusFollowed(bool on)
{
    if (on == m_busFollowed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QStringLiteral("org.freedesktop.DBus");
    const QString path = QStringLiteral("/org/freedesktop/DBus");
    const QString member = QStringLiteral("NameOwnerChanged");
    // A match rule on the bus's own signal: no call waits for an answer.
    if (on)
        m_busFollowed = bus.connect(service, path, service, member, this, SLOT(busNameOwnerChanged(QString, QString, QString)));
    else if (bus.disconnect(service, path, service, member, this, SLOT(busNameOwnerChanged(QString, QString, QString))))
        m_busFollowed = false;
}

void ProcessWatcher::busNameOwnerChanged(const QString& name, const QString&, const QString&)
{
    // A client's own connection (":1.42") comes or goes; well-known names follow their owners.
    if (name.startsWith(QLatin1Char(':')))
        desktopChanged();
}

void ProcessWatcher::scanNow()
{
    apply(m_scanner->counts());
    m_scanned = true;
}

namespace {
/// A thread of the scans' own: a scan can wait seconds on a process's memory lock, and must
/// neither hold up nor wait behind the app's other work on the shared pool. A scan still running
/// when the application ends is waited for while the application still exists.
QThreadPool& scanThread()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine([] { scanThread().waitForDone(); });
        return p;
    }();
    return *pool;
}
}

void ProcessWatcher::scanInBackground()
{
    if (!m_backgroundScans) {
        scanNow();
        return;
    }
    if (m_scanRunning) {
        // The last one is still reading, and may have read before the change that asks for this
        // one (a killed meeting app would stay in the list): one more follows it.
        m_scanAgain = isWatching();
        return;
    }
    m_scanRunning = true;
    QPointer<ProcessWatcher> self(this);
    scanThread().start([self, scanner = m_scanner] {
        const QHash<QString, int> now = scanner->counts();
        // Back on the main thread, where the watcher lives (it may be gone by then).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, now] {
            if (!self)
                return;
            self->m_scanRunning = false;
            if (self->isWatching() && !self->m_baselinePending) {
                self->apply(now);
            } else {
                // The baseline, or names asked for while nobody watches: no launches.
                self->m_counts = now;
                self->m_baselinePending = false;
            }
            self->m_scanned = true;
            emit self->scanned();
            if (std::exchange(self->m_scanAgain, false) && self->isWatching())
                self->scanInBackground();
        }, Qt::QueuedConnection);
    });
}

void ProcessWatcher::apply(const QHash<QString, int>& now)
{
    const QHash<QString, int> before = std::exchange(m_counts, now);
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (!before.contains(it.key()))
            emit processLaunched(it.key());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!now.contains(it.key()))
            emit processTerminated(it.key());
}

QSet<QString> ProcessWatcher::runningNames()
{
    if (!isWatching()) {
        if (m_backgroundScans) {
            scanInBackground();
        } else {
            m_counts = m_scanner->counts();
            m_scanned = true;
        }
    }
    QSet<QString> names;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
        names.insert(it.key());
    return names;
}

#include "moc_UserProcesses.cpp"
