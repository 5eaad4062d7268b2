#include "CapturedSignal.h"

#include "Platform/AudioFile.h"
#include "TestSupport.h"

#include <QThread>
#include <QtGlobal>
#include <cmath>
#include <sched.h>

namespace CapturedSignal {

CpuLoad::CpuLoad()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
    for (int i = 0; i < 2 * std::max(1, cores); ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (p->waitForStarted(5000))
            m_busy.push_back(std::move(p));
    }
}

CpuLoad::~CpuLoad()
{
    for (auto& p : m_busy) {
        p->kill();
        p->waitForFinished(5000);
    }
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
