// "Stream Speech" in the Read Aloud tab, from the click to the first audio heard at the sound
// server's sink, against espeak-ng's own tool playing the same text into the same sink:
//   ours:      the tab's button clicked (the app state's read-aloud, the read-aloud engine, the
//              system voice's synthesizer and speech output) until the first audible sample
//              arrives at the sink's monitor;
//   reference: `espeak-ng --stdout | pacat --file-format=wav` started until the same.
// Same voice (en-us), rate (175 words per minute) and text on both sides; the same recorder on
// the monitor of the null sink "virtmic" (the test services' default sink and source) times
// both. Both sides must be heard saying the same thing (the same length of speech, within 10 %,
// and the same envelope), or the run fails. The figure is the median of five runs per side,
// taken in turns. Run inside scripts/test-services, as `make bench` does.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Platform/AudioInput.h"
#include "Platform/SettingsStore.h"
#include "Speech/EspeakSynthesizer.h"
#include "State/AppState.h"
#include "Base/Theme.h"
#include "UI/MainWindow/ReadAloudView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using BenchStats::median;

constexpr int runs = 5;
constexpr double rate = 16000; // the null sink's
constexpr float audible = 0.01f;
const QString text = QStringLiteral("Reading aloud should start at once, so the listener hears the first words while the rest is on its way.");

/// The sink's monitor: every sample since the start, and the moment the first audible sample
/// after `arm` arrived.
class Monitor {
public:
    bool start()
    {
        const auto format = m_input.inputFormat();
        if (!format || format->sampleRate != rate)
            return false;
        return m_input.start(*format, [this](const float* s, size_t n) {
            const Clock::time_point now = Clock::now();
            std::lock_guard lock(m_mutex);
            if (m_armed && !m_heard)
                for (size_t i = 0; i < n; ++i)
                    if (std::fabs(s[i]) > audible) {
                        m_heard = now;
                        break;
                    }
            m_samples.insert(m_samples.end(), s, s + n);
        }, 160).has_value();
    }
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_heard.reset();
        m_from = m_samples.size();
    }
    std::optional<Clock::time_point> heard()
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    std::vector<float> sinceArmed()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
        return std::vector<float>(m_samples.begin() + std::ptrdiff_t(m_from), m_samples.end());
    }
    size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    void stop() { m_input.stop(); }

private:
    AudioInput m_input;
    std::mutex m_mutex;
    std::vector<float> m_samples;
    bool m_armed = false;
    std::optional<Clock::time_point> m_heard;
    size_t m_from = 0;
};

/// The speech's length in seconds: from its first to its last audible sample.
double speechSeconds(const std::vector<float>& s)
{
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > audible) {
            first = std::min(first, i);
            last = i;
        }
    return first < s.size() ? double(last - first) / rate : 0;
}

/// The loudness envelope in 20 ms frames from the first audible sample.
std::vector<double> envelope(const std::vector<float>& s)
{
    size_t start = 0;
    while (start < s.size() && std::fabs(s[start]) <= audible)
        ++start;
    const size_t frame = size_t(rate / 50);
    std::vector<double> out;
    for (size_t i = start; i + frame <= s.size(); i += frame) {
        double sum = 0;
        for (size_t j = i; j < i + frame; ++j)
            sum += double(s[j]) * double(s[j]);
        out.push_back(std::sqrt(sum / double(frame)));
    }
    return out;
}

double correlation(std::vector<double> a, std::vector<double> b)
{
    const size_t n = std::min(a.size(), b.size());
    if (n < 10)
        return 0;
    a.resize(n);
    b.resize(n);
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

/// Spins the event loop until `done` or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return done();
}

/// The sink quiet again: half a second without an audible sample.
void waitForQuiet(Monitor& monitor)
{
    monitor.arm();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        waitFor([] { return false; }, 100);
        const std::vector<float> recent = monitor.sinceArmed();
        const size_t tail = size_t(0.5 * rate);
        bool quiet = recent.size() >= tail;
        for (size_t i = recent.size() > tail ? recent.size() - tail : 0; quiet && i < recent.size(); ++i)
            quiet = std::fabs(recent[i]) <= audible;
        if (quiet)
            return;
        monitor.arm();
    }
}

struct Run {
    double ms = -1;
    std::vector<float> heard;
};

Run ours(ReadAloudView& tab, AppState& state, Monitor& monitor)
{
    waitForQuiet(monitor);
    monitor.arm();
    const Clock::time_point clicked = Clock::now();
    tab.streamButton()->click();
    Run run;
    if (!waitFor([&] { return monitor.heard().has_value(); }, 10000))
        return run;
    run.ms = std::chrono::duration<double, std::milli>(*monitor.heard() - clicked).count();
    // The engine's report reaches the state on a later pass of the event loop: on a busy machine
    // the sound can be at the sink before the state says it is reading, so the end is awaited
    // only once the state has seen the start.
    waitFor([&] { return state.readAloudStatus().isReading() || state.readAloudStatus().isGeneratingAudio(); }, 10000);
    waitFor([&] { return !state.readAloudStatus().isReading() && !state.readAloudStatus().isGeneratingAudio(); }, 30000);
    waitFor([] { return false; }, 400);
    run.heard = monitor.sinceArmed();
    return run;
}

Run reference(Monitor& monitor)
{
    waitForQuiet(monitor);
    monitor.arm();
    QProcess pipeline;
    pipeline.setStandardInputFile(QProcess::nullDevice());
    // The text is an argument of the shell, never part of the command line it runs.
    const QString command = QStringLiteral("espeak-ng -v en-us -s %1 --stdout \"$1\" | pacat --file-format=wav --device=virtmic")
                                .arg(EspeakSynthesizer::defaultWordsPerMinute);
    const Clock::time_point started = Clock::now();
    pipeline.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"), text});
    Run run;
    if (!waitFor([&] { return monitor.heard().has_value(); }, 10000)) {
        pipeline.kill();
        pipeline.waitForFinished(5000);
        return run;
    }
    run.ms = std::chrono::duration<double, std::milli>(*monitor.heard() - started).count();
    waitFor([&] { return pipeline.state() == QProcess::NotRunning; }, 30000);
    waitFor([] { return false; }, 400);
    run.heard = monitor.sinceArmed();
    return run;
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Monitor monitor;
    if (!monitor.start() || !waitFor([&] { return monitor.count() > 1600; }, 5000)) {
        std::fprintf(stderr, "stream_speech: the default source gives no 16 kHz audio (run inside scripts/test-services)\n");
        return 1;
    }
    SettingsStore settings;
    AppState::Dependencies d;
    d.settings = &settings;
    d.dataFolder = home.filePath(QStringLiteral("data"));
    AppState state(d);
    state.voiceLibrary().setSelectedVoice(std::nullopt); // the system voice, as espeak-ng's tool speaks
    ReadAloudView tab({state.readAloudStatus(), state.voiceLibrary(), state.modelSelection(), state.dictationStatus(), state.windowState(), state},
                      ScreenServices{});
    tab.resize(900, 700);
    tab.show();
    tab.setTextToRead(text);

    // A first reading on each side opens the sound server's streams and loads the voice.
    if (ours(tab, state, monitor).ms < 0 || reference(monitor).ms < 0) {
        std::fprintf(stderr, "stream_speech: a side was not heard at the sink\n");
        return 1;
    }
    std::vector<double> oursMs, referenceMs;
    for (int i = 0; i < runs; ++i) {
        const Run a = ours(tab, state, monitor);
        const Run b = reference(monitor);
        if (a.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "stream_speech: run %d was not heard at the sink (ours %.1f ms, reference %.1f ms)\n", i + 1, a.ms, b.ms);
            return 1;
        }
        // The same speech on both sides, or the times are not of the same work.
        const double sa = speechSeconds(a.heard), sb = speechSeconds(b.heard);
        const double r = correlation(envelope(a.heard), envelope(b.heard));
        if (!BenchResult::sameOrFail("stream_speech", sb > 0 && std::fabs(sa - sb) <= 0.1 * sb && r > 0.85,
                                     QStringLiteral("%1 s of speech").arg(sa, 0, 'f', 2),
                                     QStringLiteral("%1 s of speech, envelope correlation %2").arg(sb, 0, 'f', 2).arg(r, 0, 'f', 3)))
            return 1;
        oursMs.push_back(a.ms);
        referenceMs.push_back(b.ms);
        std::printf("stream_speech run %d: ours %.1f ms, reference %.1f ms (%.2f s of speech each, envelope correlation %.3f)\n", i + 1, a.ms,
                    b.ms, sa, r);
    }
    monitor.stop();
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("stream_speech"), oursMs, referenceMs, 1.10,
                                                QStringLiteral("\"Stream Speech\" clicked to the first audio at the sink's monitor vs espeak-ng "
                                                               "--stdout | pacat --file-format=wav to the same sink; same voice, rate and text; "
                                                               "median of %1 turns' ratios")
                                                    .arg(runs)));
    return 0;
}
