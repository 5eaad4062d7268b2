// One scan of our user's processes, as the meeting-app watch makes it after a change of the
// desktop (a window or a session-bus client that came or went), against the same scan written
// bare: plain C over the same /proc, the same rules (our user's processes, no kernel threads, a
// process known from the last look read once through its kept-open comm, a new one or one that
// runs another program read whole: comm, executable, command line), no Qt containers. The two
// sides take turns and the ratio is the median of the turns' ratios, so the number of processes on
// the machine (hundreds more on a busy one) and its load weigh on both sides alike. Each side is
// timed in the scanning thread's own processor time, which is what it costs the machine (nobody
// waits on the scan: it runs on a worker thread); the wall time and the cost per process are given
// beside it, and the old flat budget (1 ms a scan) is printed for the record. Also beside it, the
// same scan made cold (every process's folder opened and read, as a first look does), which must
// find the same processes under the same names, or the bench fails; the bare side must find the
// same processes as the watch. A process that runs another program between the two looks is looked
// at again with both before it counts as a difference, and the watch may know more names of a
// process than a cold look (what a sandboxed process let it read before it hid its executable and
// command line). Medians of 200 turns.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Platform/UserProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {
QHash<qint64, QStringList> byPid(const QList<UserProcesses::Process>& processes)
{
    QHash<qint64, QStringList> out;
    for (const auto& p : processes)
        out.insert(p.pid, p.names);
    return out;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

/// The processes that two looks name differently (or that only one of them saw), and how many
/// both saw.
QList<qint64> differing(const QHash<qint64, QStringList>& a, const QHash<qint64, QStringList>& b, int* both)
{
    QList<qint64> out;
    *both = 0;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key())) {
            out << it.key();
            continue;
        }
        ++*both;
        if (b.value(it.key()) != it.value())
            out << it.key();
    }
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}
/// The watch's scan written bare: the same listing, the same reads, the same answer (which
/// processes are ours, under which names), in plain C with standard containers.
class BareScan {
public:
    BareScan() : m_proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~BareScan()
    {
        for (auto& [pid, e] : m_entries)
            if (e.fd >= 0)
                ::close(e.fd);
        if (m_proc >= 0)
            ::close(m_proc);
    }
    BareScan(const BareScan&) = delete;
    BareScan& operator=(const BareScan&) = delete;

    /// The numbers of our processes that have a name.
    std::vector<long> scan()
    {
        std::vector<long> out;
        const int listing = ::openat(m_proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir)
            return out;
        for (auto& [pid, e] : m_entries)
            e.seen = false;
        while (const dirent* d = ::readdir(dir)) {
            if (d->d_name[0] < '1' || d->d_name[0] > '9')
                continue;
            char* end = nullptr;
            const long pid = std::strtol(d->d_name, &end, 10);
            if (!end || *end != '\0')
                continue;
            auto [it, fresh] = m_entries.try_emplace(pid);
            Entry& e = it->second;
            if (fresh) {
                learn(d->d_name, e);
            } else if (e.ours && !recheck(d->d_name, e)) {
                forget(e);
                learn(d->d_name, e);
            }
            e.seen = true;
            if (e.ours && e.named)
                out.push_back(pid);
        }
        ::closedir(dir);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (!it->second.seen) {
                forget(it->second);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

private:
    struct Entry {
        bool ours = false, named = false, seen = false;
        int fd = -1;
        char comm[64] = {};
        ssize_t commLength = 0;
        std::string exe, cmdline;
    };

    static const char* baseName(const char* path) { const char* slash = std::strrchr(path, '/'); return slash ? slash + 1 : path; }

    void forget(Entry& e)
    {
        if (e.fd >= 0) {
            ::close(e.fd);
            --m_open;
        }
        e = Entry{};
    }

    void readNames(const char* pid, Entry& e)
    {
        char path[320], buffer[4096];
        std::snprintf(path, sizeof path, "%s/exe", pid);
        const ssize_t exe = ::readlinkat(m_proc, path, buffer, sizeof buffer - 1);
        e.exe.assign(exe > 0 ? baseName((buffer[exe] = '\0', buffer)) : "");
        std::snprintf(path, sizeof path, "%s/cmdline", pid);
        e.cmdline.clear();
        const int fd = ::openat(m_proc, path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
            ::close(fd);
            if (n > 0) {
                buffer[n] = '\0';
                e.cmdline.assign(baseName(buffer));
            }
        }
        e.named = e.commLength > 0 || !e.exe.empty() || !e.cmdline.empty();
    }

    bool kernelThread(const char* pid) const
    {
        char path[320], buffer[1024];
        std::snprintf(path, sizeof path, "%s/stat", pid);
        const int fd = ::openat(m_proc, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            return false;
        buffer[n] = '\0';
        const char* at = std::strrchr(buffer, ')');
        unsigned long flags = 0;
        return at && std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) == 1 && (flags & 0x00200000) != 0;
    }

    void learn(const char* pid, Entry& e)
    {
        e = Entry{};
        struct stat info{};
        if (::fstatat(m_proc, pid, &info, 0) != 0 || info.st_uid != m_me || kernelThread(pid))
            return;
        e.ours = true;
        char path[320];
        std::snprintf(path, sizeof path, "%s/comm", pid);
        const int fd = ::openat(m_proc, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        e.commLength = std::max<ssize_t>(::pread(fd, e.comm, sizeof e.comm, 0), 0);
        if (m_open < 1024) {
            e.fd = fd;
            ++m_open;
        } else {
            ::close(fd);
        }
        readNames(pid, e);
    }

    bool recheck(const char* pid, Entry& e)
    {
        char buffer[64];
        ssize_t n = -1;
        if (e.fd >= 0) {
            n = ::pread(e.fd, buffer, sizeof buffer, 0);
        } else {
            char path[320];
            std::snprintf(path, sizeof path, "%s/comm", pid);
            const int fd = ::openat(m_proc, path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                n = ::pread(fd, buffer, sizeof buffer, 0);
                ::close(fd);
            }
        }
        if (n <= 0)
            return false;
        if (n != e.commLength || std::memcmp(buffer, e.comm, size_t(n)) != 0) {
            std::memcpy(e.comm, buffer, size_t(n));
            e.commLength = n;
            readNames(pid, e);
        }
        return true;
    }

    int m_proc = -1;
    int m_open = 0;
    uid_t m_me = ::getuid();
    std::unordered_map<long, Entry> m_entries;
};
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserProcesses warm;
    BareScan bare;
    (void)warm.scan(); // the first looks
    (void)bare.scan();
    std::vector<double> warmCpuMs, warmWallMs, bareCpuMs, coldMs;
    QList<UserProcesses::Process> ours;
    std::vector<long> bareFound;
    for (int i = 0; i < 200; ++i) {
        // The two sides take turns, each starting first every other turn.
        auto timeBare = [&] {
            const double cpu = threadCpuMs();
            bareFound = bare.scan();
            bareCpuMs.push_back(threadCpuMs() - cpu);
        };
        if (i % 2)
            timeBare();
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        ours = warm.scan();
        warmCpuMs.push_back(threadCpuMs() - cpu);
        warmWallMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (i % 2 == 0)
            timeBare();
        if (i % 10 == 0) { // the cold scan is slow: every tenth round
            UserProcesses cold;
            clock.restart();
            (void)cold.scan();
            coldMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    // The same processes under the same names. Processes start, end and run other programs
    // between two looks on a busy machine: a process the two looks disagree on is looked at once
    // more by both, and counts only when the watch still disagrees with a cold look that agrees
    // with its own last one (the process kept its names, and the watch got them wrong).
    int both = 0;
    const auto a = byPid(warm.scan());
    const auto b = byPid(UserProcesses().scan());
    QList<qint64> unsure = differing(a, b, &both);
    int wrong = 0;
    if (!unsure.isEmpty()) {
        const auto again = byPid(warm.scan());
        const auto coldAgain = byPid(UserProcesses().scan());
        for (qint64 pid : unsure)
            // A name the watch read when the process let it (its executable and command line;
            // a sandboxed process hides them later) is no error: one the cold look sees and the
            // watch lacks is.
            if (coldAgain.contains(pid) && b.value(pid) == coldAgain.value(pid)
                && std::ranges::any_of(coldAgain.value(pid), [&](const QString& n) { return !again.value(pid).contains(n); })) {
                std::fprintf(stderr, "meetings: process %lld keeps its names (%s), but the watch names it %s\n", pid,
                             qPrintable(coldAgain.value(pid).join(QLatin1Char(','))), qPrintable(again.value(pid).join(QLatin1Char(','))));
                ++wrong;
            }
    }
    if (!BenchResult::sameOrFail("meetings", both > 0 && wrong == 0, QStringLiteral("%1 processes").arg(a.size()),
                                 QStringLiteral("%1 processes").arg(b.size())))
        return 1;
    // The bare scan finds the processes the watch finds: both look once more, one right after
    // the other; a process that came or went between the two looks is no difference.
    QSet<qint64> watched, bared;
    for (const auto& p : warm.scan())
        watched.insert(p.pid);
    for (long pid : bare.scan())
        bared.insert(pid);
    const QSet<qint64> watchedAgain = [&] {
        QSet<qint64> s;
        for (const auto& p : warm.scan())
            s.insert(p.pid);
        return s;
    }();
    qint64 bareDiffers = 0;
    for (qint64 pid : watched + bared)
        if (watched.contains(pid) != bared.contains(pid) && watched.contains(pid) == watchedAgain.contains(pid))
            ++bareDiffers;
    if (!BenchResult::sameOrFail("meetings", bareDiffers == 0, QStringLiteral("%1 processes").arg(watched.size()),
                                 QStringLiteral("%1 processes (bare scan)").arg(bared.size())))
        return 1;
    const double cpu = BenchStats::median(warmCpuMs), wall = BenchStats::median(warmWallMs), c = BenchStats::median(coldMs);
    const double perProcessUs = ours.isEmpty() ? 0 : cpu * 1000.0 / double(ours.size());
    std::printf("meetings process scan: %lld processes, %.3f ms of processor time (wall %.3f ms, %.2f us a process; the old flat budget "
                "was 1 ms), bare %.3f ms, cold %.2f ms (wall), %d descriptors kept open; %lld processes changed between the last two "
                "looks\n",
                qint64(ours.size()), cpu, wall, perProcessUs, BenchStats::median(bareCpuMs), c, warm.keptOpen(), qint64(unsure.size()));
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("meetings process scan"), warmCpuMs, bareCpuMs, 1.10,
                                                QStringLiteral("one scan of our user's %1 processes by the meeting-app watch against the same "
                                                               "scan written bare in plain C, turn by turn, in the scanning thread's "
                                                               "processor time (wall %2 ms); the same scan made cold took %3 ms and found "
                                                               "the same processes")
                                                    .arg(ours.size())
                                                    .arg(wall, 0, 'f', 3)
                                                    .arg(c, 0, 'f', 2)));
    return 0;
}
