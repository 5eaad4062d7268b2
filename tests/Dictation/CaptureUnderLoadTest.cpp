// A dictation must not lose audio when the machine is busy. A known 20-second signal is played
// into the test services' null sink (the default microphone) while every core runs busy
// processes of this test's own, and the dictation engine records it through its real
// PulseAudio recorder. The recording handed to the recognizer must hold the whole signal,
// sample for sample, in one piece: the signal is found in it by cross-correlation, and then
// every sample after that point is compared.
// Runs in its own ctest entry (DictationCaptureUnderLoad: microphone lock).

#include "Dictation/DictationEngine.h"
#include "Platform/AudioFile.h"
#include "TestSupport.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <sched.h>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 16000;
constexpr int kSeconds = 20;

/// Busy processes, two per core this test may run on, for as long as the object lives.
class CpuLoad {
public:
    CpuLoad()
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
    ~CpuLoad()
    {
        for (auto& p : m_busy) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    size_t processes() const { return m_busy.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> m_busy;
};

/// The signal: 16-bit values (the null sink's own format, so the monitor gives them back exactly)
/// of a pseudo-random sequence, which correlates with itself at one offset only.
std::vector<qint16> knownSignal()
{
    std::vector<qint16> s(size_t(kRate) * kSeconds);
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

TEST(DictationCaptureUnderLoad, TheRecordingKeepsEverySampleWhileAllCoresAreBusy)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_CAPTURE_UNDER_LOAD"))
        GTEST_SKIP() << "runs in the DictationCaptureUnderLoad ctest entry (microphone lock)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);

    // The file starts with 200 ms of silence: the sound server mixes a new stream in from a
    // point it has already rendered, so the first samples of any stream may come out of the
    // sink changed (on the player's side, before anything reaches a recorder).
    const size_t leadIn = kRate / 5;
    const std::vector<qint16> signal = knownSignal();
    std::vector<float> file(leadIn + signal.size(), 0.0f);
    for (size_t i = 0; i < signal.size(); ++i)
        file[leadIn + i] = float(signal[i]) / 32768.0f;
    const QString wav = TestSupport::homeFolder() + QStringLiteral("/signal.wav");
    ASSERT_TRUE(AudioFile::writePcm16Wav(wav, file, kRate, 1).has_value());
    // What the file holds is what is played (the writer scales by 32767, one step below the
    // values above): compare with that.
    const auto written = AudioFile::readMono(wav);
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->samples.size(), file.size());
    const std::vector<float> played(written->samples.begin() + qsizetype(leadIn), written->samples.end());

    // The recording reaches the recognizer as a file; this one keeps its samples.
    std::vector<float> kept;
    double keptRate = 0;
    DictationEngine::Recognizers recognizers;
    recognizers.parakeetLoaded = [] { return true; };
    recognizers.transcribeParakeet = [&](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
        if (auto audio = AudioFile::readMono(path)) {
            kept = audio->samples;
            keptRate = audio->sampleRate;
        }
        done(QStringLiteral("signal"));
    };
    DictationEngine::Delivery delivery;
    delivery.activate = [](const Workspace::RunningApplication&) { return true; };
    delivery.precedingText = [](const auto&, int) { return std::optional<QString>(QString()); };
    delivery.typeText = [](const QString&) {};
    delivery.pasteText = [](const QString&) {};
    DictationEngine::Dependencies deps;
    deps.recognizers = recognizers;
    deps.delivery = delivery;
    deps.temporaryFolder = TestSupport::homeFolder() + QStringLiteral("/recordings");
    deps.transcriptsFolder = TestSupport::homeFolder() + QStringLiteral("/transcripts");
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, deps);

    {
        CpuLoad load;
        ASSERT_GT(load.processes(), 0u);
        bool started = false;
        engine.startListening([&] { started = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return started && engine.isListening(); }, 30s)) << "the recorder did not start";
        TestSupport::pump(300ms);
        QProcess player;
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=virtmic"), wav});
        ASSERT_TRUE(TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(kSeconds + 60)));
        ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        TestSupport::pump(500ms);
        bool stopped = false;
        engine.stopListening([&] { stopped = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return stopped; }, 60s));
    }
    ASSERT_EQ(keptRate, double(kRate));

    // The signal's first 100 ms, found in the recording by cross-correlation.
    const std::vector<float> head(played.begin(), played.begin() + kRate / 10);
    const auto [offset, fit] = locate(kept, head);
    ASSERT_GT(fit, 0.99) << "the signal's start is not in the recording (" << kept.size() << " samples kept)";
    ASSERT_GE(kept.size() - offset, played.size()) << "the recording ends " << (played.size() - (kept.size() - offset))
                                                   << " samples before the signal does";
    // Then every sample after it, in one piece (the file holds 16-bit samples: one step apart at most).
    size_t differing = 0, first = played.size();
    for (size_t i = 0; i < played.size(); ++i) {
        if (std::abs(kept[offset + i] - played[i]) > 1.5f / 32768.0f) {
            ++differing;
            first = std::min(first, i);
        }
    }
    if (differing > 0) {
        double xy = 0, xx = 0, worst = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            xy += double(kept[offset + i]) * played[i];
            xx += double(played[i]) * played[i];
            worst = std::max(worst, double(std::abs(kept[offset + i] - played[i])));
        }
        ADD_FAILURE() << "the recording is the signal times " << (xx > 0 ? xy / xx : 0) << "; the largest difference is "
                      << worst * 32768 << " steps";
        // Where the signal goes on after the first difference tells how much was lost there.
        const size_t at = std::min(first + size_t(kRate) / 10, played.size() - size_t(kRate) / 10);
        const std::vector<float> probe(played.begin() + qsizetype(at), played.begin() + qsizetype(at) + kRate / 10);
        const auto [resumed, resumedFit] = locate(kept, probe, offset + first);
        ADD_FAILURE() << differing << " of " << played.size() << " samples differ, the first at " << double(first) / kRate
                      << " s; the signal goes on " << (qint64(resumed) - qint64(offset + at)) << " samples later (fit " << resumedFit << ")";
    }
}
