// Live subtitles end to end on the test services' sound server: flite speech plays into the
// default output, the engine captures its monitor, the real Silero gate lets the speech through
// and the system recognizer reads it back; the entries lie on the capture clock where the
// speech played, and the save holds this session only.

#include "Platform/AudioInput.h"
#include "Speech/SileroVADProcessor.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "Subtitles/SubtitleStorage.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// A null output of its own as the default, kept playing silence so its monitor is warm.
class Output {
public:
    Output()
    {
        m_previous = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        m_module = run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                 QStringLiteral("sink_name=live_subtitles_out"), QStringLiteral("rate=48000"),
                                                 QStringLiteral("channels=2")});
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("live_subtitles_out")});
        m_warm.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--latency-msec=20"),
                                               QStringLiteral("--device=live_subtitles_out"), QStringLiteral("/dev/zero")});
        AudioInput probe;
        std::atomic<bool> delivered = false;
        const auto format = probe.inputFormat(QStringLiteral("live_subtitles_out.monitor"));
        if (format && probe.startFrames(*format, [&](const float*, size_t, int) { delivered = true; }, 1024, QStringLiteral("warm-up")))
            m_ready = TestSupport::waitFor([&] { return delivered.load(); }, std::chrono::seconds(10));
        probe.stop();
    }
    ~Output()
    {
        m_warm.kill();
        m_warm.waitForFinished();
        if (!m_previous.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), m_previous});
        if (!m_module.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }
    bool ready() const { return m_ready && !m_module.isEmpty(); }

private:
    QString m_previous, m_module;
    QProcess m_warm;
    bool m_ready = false;
};
}

TEST(LiveCapture, FliteSpeechOnTheOutputBecomesSubtitlesOnTheCaptureClock)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    Output output;
    ASSERT_TRUE(output.ready());
    const QString wav = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("live.wav"));
    run(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                  QStringLiteral("Please open the window and check the weather report for tomorrow."),
                                  QStringLiteral("-o"), wav});
    ASSERT_TRUE(QFileInfo(wav).size() > 10000);

    SileroVADProcessor vad;
    SubtitleStorage storage(QDir(TestSupport::homeFolder()).filePath("live-capture-store"));
    LiveSubtitleDependencies c;
    c.vad = &vad;
    // No recognizer given and no Parakeet model downloaded: the engine's own choice is the
    // system recognizer (pocketsphinx), where it used to fail to load Parakeet.
    c.storage = &storage;
    c.removeFillerWords = [] { return true; };
    LiveSubtitleEngine engine(LiveSubtitleConfig{}, c);

    // What the lines of the session running (or last run) say.
    auto heard = [&] {
        QStringList words;
        for (const SubtitleEntry& e : engine.subtitleHistory())
            if (e.session == engine.session())
                words << e.text.toLower();
        return words.join(QLatin1Char(' '));
    };
    // Plays the speech, waits until the session shows what it must (on a busy machine the
    // recogniser takes many times the speech's length), then for the line in hand, and stops.
    auto session = [&](double& speechStart, double& speechEnd, const std::function<bool()>& shown) {
        ASSERT_TRUE(engine.start().has_value()) << engine.error().value_or(QString()).toStdString();
        // The monitor opens away from this thread; the engine runs once it records.
        ASSERT_TRUE(TestSupport::waitFor([&] { return engine.isRunning() || engine.error().has_value(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(engine.isRunning()) << engine.error().value_or(QString()).toStdString();
        ASSERT_TRUE(vad.isLoaded()); // the real Silero gate
        TestSupport::pump(std::chrono::milliseconds(500));
        QProcess player;
        speechStart = engine.elapsed();
        player.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=1000"), wav});
        ASSERT_TRUE(TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        speechEnd = engine.elapsed();
        EXPECT_TRUE(TestSupport::waitFor(shown, std::chrono::seconds(90))) << heard().toStdString();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !engine.isTranscribing(); }, std::chrono::seconds(60)));
        engine.stop();
    };

    double start1 = 0, end1 = 0;
    session(start1, end1, [&] { return !heard().isEmpty(); });
    EXPECT_EQ(engine.recognizerName(), QStringLiteral("pocketsphinx"));
    EXPECT_FALSE(engine.error().has_value()) << engine.error()->toStdString();
    ASSERT_FALSE(engine.subtitleHistory().isEmpty());
    const int firstCount = engine.subtitleHistory().size();

    double start2 = 0, end2 = 0;
    session(start2, end2, [&] { return heard().contains(QStringLiteral("window")) && heard().contains(QStringLiteral("weather")); });
    const QList<SubtitleEntry> history = engine.subtitleHistory();
    ASSERT_GT(history.size(), firstCount) << "the second session transcribed nothing";

    bool overlaps = false;
    for (const SubtitleEntry& e : history) {
        if (e.session != engine.session())
            continue;
        overlaps = overlaps || (e.startTime < end2 && e.endTime > start2);
        EXPECT_GE(e.endTime, start2) << "an entry before the speech played";
    }
    const QString heardAll = heard();
    EXPECT_TRUE(overlaps);
    EXPECT_TRUE(heardAll.contains(QStringLiteral("window"))) << heardAll.toStdString();
    EXPECT_TRUE(heardAll.contains(QStringLiteral("weather"))) << heardAll.toStdString();

    const auto saved = engine.saveSession();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->segments.size(), history.size() - firstCount);
    for (const TranscriptionSegment& s : saved->segments)
        EXPECT_GE(s.endTime, start2);
}
