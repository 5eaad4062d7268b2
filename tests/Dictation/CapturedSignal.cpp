#include "CapturedSignal.h"

#include "Platform/AudioFile.h"
#include "TestSupport.h"

#include <QThread>
#include <QtGlobal>
#include <cmath>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace CapturedSignal {

namespace {
/// The threads of process `pid`.
std::vector<int> tasksOf(int pid)
{
    std::vector<int> tasks;
    const QDir dir(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        tasks.push_back(name.toInt());
    return tasks;
}

/// The process that serves the session's sound server socket (PULSE_SERVER), or 0.
int soundServerPid()
{
    QString path = qEnvironmentVariable("PULSE_SERVER");
    if (!path.startsWith(QLatin1String("unix:")))
        return 0;
    path = path.mid(5);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    if (fd < 0 || bytes.size() >= qsizetype(sizeof address.sun_path)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    int pid = 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
        pid = int(peer.pid);
    ::close(fd);
    return pid;
}

/// Every thread of `pid` onto `cores`; false if one could not be moved.
bool holdTo(int pid, const cpu_set_t& cores)
{
    bool all = true;
    for (int task : tasksOf(pid))
        if (::sched_setaffinity(task, sizeof cores, &cores) != 0 && errno != ESRCH)
            all = false;
    return all;
}
}

CpuLoad::CpuLoad()
{
    CPU_ZERO(&m_allowed);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        m_error = QStringLiteral("this process's cores could not be read");
        return;
    }
    // The last two cores this process may use: the Wayland tests' starved compositor is held to
    // the first, behind busy loops ahead of everything (nice -20).
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int chosen = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && chosen < 2; --cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &cores);
            ++chosen;
        }
    const int server = soundServerPid();
    if (server <= 0) {
        m_error = QStringLiteral("the sound server's process was not found (PULSE_SERVER %1)").arg(qEnvironmentVariable("PULSE_SERVER"));
        return;
    }
    m_held = {int(::getpid()), server};
    m_allowed = allowed;
    if (!holdTo(int(::getpid()), cores) || !holdTo(server, cores)) {
        m_error = QStringLiteral("this process or the sound server (pid %1) could not be held to the load's cores").arg(server);
        return;
    }
    // Started from this thread, held to those cores already: the busy processes stay on them.
    for (int i = 0; i < 2 * chosen; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (p->waitForStarted(5000))
            m_busy.push_back(std::move(p));
    }
    if (m_busy.size() != size_t(2 * chosen))
        m_error = QStringLiteral("%1 of %2 busy processes started").arg(m_busy.size()).arg(2 * chosen);
}

CpuLoad::~CpuLoad()
{
    for (auto& p : m_busy) {
        p->kill();
        p->waitForFinished(5000);
    }
    // Back onto every core they had, with the threads started meanwhile.
    for (int pid : m_held)
        holdTo(pid, m_allowed);
}

::testing::AssertionResult CpuLoad::running() const
{
    if (!m_error.isEmpty())
        return ::testing::AssertionFailure() << m_error.toStdString();
    return ::testing::AssertionSuccess() << m_busy.size() << " busy processes";
}

namespace {

/// 16-bit values (the null sink's own format, so the monitor gives them back exactly) of a
/// pseudo-random sequence, which correlates with itself at one offset only.
std::vector<qint16> knownSignal(int seconds)
{
    std::vector<qint16> s(size_t(kRate) * size_t(seconds));
    quint32 x = 2463534242u;
    for (qint16& v : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = qint16(int(x % 16001) - 8000);
    }
    return s;
}

/// Normalised cross-correlation of `probe` with `recording` at `offset`.
double correlation(const std::vector<float>& recording, size_t offset, const std::vector<float>& probe)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < probe.size(); ++i) {
        const double a = recording[offset + i], b = probe[i];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

/// Where `probe` begins in `recording` (the best correlation from `from` on), and how well it fits.
std::pair<size_t, double> locate(const std::vector<float>& recording, const std::vector<float>& probe, size_t from = 0)
{
    std::pair<size_t, double> best{0, -1};
    for (size_t offset = from; offset + probe.size() <= recording.size(); ++offset) {
        const double c = correlation(recording, offset, probe);
        if (c > best.second)
            best = {offset, c};
        if (c > 0.999)
            break;
    }
    return best;
}

}

std::expected<Played, QString> write(const QString& wav, int seconds)
{
    const std::vector<qint16> signal = knownSignal(seconds);
    std::vector<float> samples(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        samples[i] = float(signal[i]) / 32768.0f;
    return write(wav, samples);
}

std::expected<Played, QString> write(const QString& wav, const std::vector<float>& samples)
{
    const size_t leadIn = kRate / 5;
    std::vector<float> file(leadIn, 0.0f);
    file.insert(file.end(), samples.begin(), samples.end());
    if (auto written = AudioFile::writePcm16Wav(wav, file, kRate, 1); !written)
        return std::unexpected(written.error());
    // What the file holds is what is played (the writer scales by 32767, one step below the
    // values above): compare with that.
    const auto read = AudioFile::readMono(wav);
    if (!read)
        return std::unexpected(read.error());
    if (read->samples.size() != file.size())
        return std::unexpected(QStringLiteral("the signal's file holds %1 samples of %2").arg(read->samples.size()).arg(file.size()));
    return Played{wav, std::vector<float>(read->samples.begin() + qsizetype(leadIn), read->samples.end())};
}

::testing::AssertionResult play(const QString& wav, std::chrono::milliseconds timeout)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=1000"), QStringLiteral("--device=virtmic"), wav});
    if (!TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, timeout)) {
        player.kill();
        player.waitForFinished(5000);
        return ::testing::AssertionFailure() << "the player did not end within " << timeout.count() << " ms";
    }
    if (player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0)
        return ::testing::AssertionFailure() << "the player failed: " << player.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult keptWhole(const std::vector<float>& kept, const std::vector<float>& played)
{
    // The signal's first 100 ms, found in the recording by cross-correlation.
    const std::vector<float> head(played.begin(), played.begin() + kRate / 10);
    const auto [offset, fit] = locate(kept, head);
    if (!(fit > 0.99))
        return ::testing::AssertionFailure() << "the signal's start is not in the recording (" << kept.size() << " samples kept, best fit "
                                             << fit << ")";
    if (kept.size() - offset < played.size())
        return ::testing::AssertionFailure() << "the recording ends " << (played.size() - (kept.size() - offset))
                                             << " samples before the signal does (the signal starts at " << double(offset) / kRate
                                             << " s of " << double(kept.size()) / kRate << " s kept)";
    // Then every sample after it, in one piece (the file holds 16-bit samples: one step apart at most).
    size_t differing = 0, first = played.size();
    for (size_t i = 0; i < played.size(); ++i) {
        if (std::abs(kept[offset + i] - played[i]) > 1.5f / 32768.0f) {
            ++differing;
            first = std::min(first, i);
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    double xy = 0, xx = 0, worst = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        xy += double(kept[offset + i]) * played[i];
        xx += double(played[i]) * played[i];
        worst = std::max(worst, double(std::abs(kept[offset + i] - played[i])));
    }
    // Where the signal goes on after the first difference tells how much was lost there.
    const size_t at = std::min(first + size_t(kRate) / 10, played.size() - size_t(kRate) / 10);
    const std::vector<float> probe(played.begin() + qsizetype(at), played.begin() + qsizetype(at) + kRate / 10);
    const auto [resumed, resumedFit] = locate(kept, probe, offset + first);
    return ::testing::AssertionFailure() << "the recording is the signal times " << (xx > 0 ? xy / xx : 0)
                                         << "; the largest difference is " << worst * 32768 << " steps; " << differing << " of "
                                         << played.size() << " samples differ, the first at " << double(first) / kRate
                                         << " s; the signal goes on " << (qint64(resumed) - qint64(offset + at))
                                         << " samples later (fit " << resumedFit
                                         << "; later means silence came in between, a gap in the playback; earlier means the "
                                            "capture lost samples)";
}

}
