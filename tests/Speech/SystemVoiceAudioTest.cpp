// The system voice for real: espeak-ng speaks through the speech output into the test
// services' null sink, and the sink's monitor is recorded. The recording must carry the same
// speech as `espeak-ng -w` of the same text, voice and rate; pause must hold it, resume continue
// it, and stop silence it at once.

#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Speech/EspeakSynthesizer.h"
#include "Speech/SinkRecording.h"
#include "Speech/SpeechAudioCompare.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using SinkRecording::espeakReference;
using SinkRecording::kRate;
using SinkRecording::Recorder;

class SystemVoiceAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        ASSERT_TRUE(recorder.start()) << "the default source delivers no 16 kHz audio";
        synth = std::make_unique<EspeakSynthesizer>();
        QObject::connect(synth.get(), &SpeechSynthesizer::didFinish, [this](auto) { finished = true; });
        QObject::connect(synth.get(), &SpeechSynthesizer::didFail, [this](auto, const QString& m) { failure = m; });
    }
    void TearDown() override
    {
        synth.reset();
        recorder.input.stop();
    }
    SpeechSynthesizer::Utterance utterance(const QString& text) { return {text, voice, 1.0}; }

    const QString voice = QStringLiteral("English (America)");
    Recorder recorder;
    std::unique_ptr<EspeakSynthesizer> synth;
    bool finished = false;
    QString failure;
};

TEST_F(SystemVoiceAudio, SpeaksIntoTheSinkAsEspeakNgWritesIt)
{
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog near a naïve café.");
    const std::vector<float> reference = espeakReference(text, voice);
    ASSERT_GT(reference.size(), size_t(kRate)) << "espeak-ng -w made no audio";

    QStringList words;
    QObject::connect(synth.get(), &SpeechSynthesizer::willSpeakRange, [&](auto, qsizetype start, qsizetype length, qsizetype total) {
        EXPECT_EQ(total, text.size());
        words << text.mid(start, length);
    });
    const size_t from = recorder.count();
    synth->speak(1, utterance(text));
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished || !failure.isEmpty(); }, 30s));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    TestSupport::pump(200ms);
    const std::vector<float> captured = recorder.since(from);

    const auto heard = SpeechAudioCompare::speechSpan(captured, kRate);
    const auto expected = SpeechAudioCompare::speechSpan(reference, kRate);
    ASSERT_TRUE(heard.has_value()) << "the recording is silent";
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(heard->seconds(kRate), expected->seconds(kRate), 0.1 * expected->seconds(kRate));
    EXPECT_GT(SpeechAudioCompare::envelopeCorrelation(captured, reference, kRate), 0.9);
    EXPECT_EQ(words, QStringList({"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "near", "a", "naïve", "café"}));
}

TEST_F(SystemVoiceAudio, PauseHoldsTheSpeechAndResumeContinuesIt)
{
    const QString text = QStringLiteral("Reading aloud can be held for a moment and then it carries on from the very same word.");
    const std::vector<float> reference = espeakReference(text, voice);
    const auto expected = SpeechAudioCompare::speechSpan(reference, kRate);
    ASSERT_TRUE(expected.has_value());

    const size_t from = recorder.count();
    synth->speak(1, utterance(text));
    ASSERT_TRUE(TestSupport::waitFor([&] { return SpeechAudioCompare::speechSpan(recorder.since(from), kRate).has_value(); }, 10s));
    TestSupport::pump(600ms);
    synth->pause();
    const size_t pausedAt = recorder.count();
    TestSupport::pump(1500ms);
    const size_t resumedAt = recorder.count();
    EXPECT_FALSE(finished);
    synth->resume();
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished || !failure.isEmpty(); }, 30s));
    TestSupport::pump(200ms);
    const std::vector<float> captured = recorder.since(from);

    // Silence while paused (after the one buffer still in flight), speech again afterwards.
    const size_t settle = size_t(0.1 * kRate);
    const std::vector<float> held(captured.begin() + std::ptrdiff_t(pausedAt - from + settle), captured.begin() + std::ptrdiff_t(resumedAt - from));
    EXPECT_LT(SpeechAudioCompare::peak(held), 0.01);
    const std::vector<float> after(captured.begin() + std::ptrdiff_t(resumedAt - from), captured.end());
    EXPECT_TRUE(SpeechAudioCompare::speechSpan(after, kRate).has_value());
    // Nothing was lost or repeated: without the pause the speech is as long as the reference.
    const double total = SpeechAudioCompare::speechSpan(captured, kRate)->seconds(kRate);
    const double pausedSeconds = double(resumedAt - pausedAt) / kRate;
    EXPECT_NEAR(total - pausedSeconds, expected->seconds(kRate), 0.12 * expected->seconds(kRate));
}

TEST_F(SystemVoiceAudio, StopSilencesTheSpeechAtOnce)
{
    const QString text = QStringLiteral("This sentence is long enough that it is still being spoken when the reader decides to stop it.");
    bool cancelled = false;
    QObject::connect(synth.get(), &SpeechSynthesizer::didCancel, [&](auto) { cancelled = true; });
    const size_t from = recorder.count();
    synth->speak(1, utterance(text));
    ASSERT_TRUE(TestSupport::waitFor([&] { return SpeechAudioCompare::speechSpan(recorder.since(from), kRate).has_value(); }, 10s));
    TestSupport::pump(700ms);
    synth->stop();
    const size_t stoppedAt = recorder.count();
    EXPECT_TRUE(cancelled);
    TestSupport::pump(800ms);
    EXPECT_FALSE(finished);
    const std::vector<float> captured = recorder.since(from);
    const auto last = SpeechAudioCompare::lastLoudSample(captured, 0.01);
    ASSERT_TRUE(last.has_value());
    // The capture itself lags by up to one 10 ms block.
    EXPECT_LE(double(*last) - double(stoppedAt - from), 0.11 * kRate);
}

TEST(SystemVoice, ListsEspeakVoicesWithLanguageCodes)
{
    EspeakSynthesizer synth;
    const QList<SystemVoice> voices = synth.installedVoices();
    ASSERT_FALSE(voices.isEmpty());
    const auto american = synth.voiceForLanguage("en-US");
    ASSERT_TRUE(american.has_value());
    EXPECT_EQ(american->name, "English (America)");
    EXPECT_EQ(american->quality, SystemVoice::Quality::standard);
    for (const SystemVoice& v : voices)
        EXPECT_FALSE(v.identifier.startsWith("mb/")) << v.identifier.toStdString();
}

// With its voice data gone, espeak-ng ends the whole process as it starts unless told not to:
// the system voice says it cannot start, and the process (the app) goes on.
TEST(SystemVoice, MissingVoiceDataIsAnErrorAndTheProcessGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("espeak-ng-data")));
    EXPECT_EXIT({
        qputenv("ESPEAK_DATA_PATH", QFile::encodeName(home.path()));
        const auto rate = EspeakSynthesizer::outputRate();
        std::fprintf(stderr, "%s\n", rate ? "started" : qPrintable(rate.error()));
        std::fflush(stderr);
        std::_Exit(rate ? 1 : 0);
    }, testing::ExitedWithCode(0), "its voice data is missing");
}

// espeak-ng opens a test stream of its own on the sound server when it starts, and the
// starting thread waits for the server's answer: the app starts it on the main thread. It is
// started with a "server" that never answers; nothing may knock on it, and the voice still
// speaks.
TEST(SystemVoice, StartsWithoutOpeningADeviceOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("native")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + QFile::decodeName(path));
    start.setProcessEnvironment(env);
    bool knocked = false;
    QEventLoop loop;
    QSocketNotifier door(listener, QSocketNotifier::Read);
    QObject::connect(&door, &QSocketNotifier::activated, &loop, [&] {
        knocked = true;
        loop.quit();
    });
    QObject::connect(&start, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a deadline only
    start.start(TestSupport::binary(QStringLiteral("quorvel-test-espeak-start")));
    ASSERT_TRUE(start.waitForStarted());
    loop.exec();
    const bool finished = start.state() == QProcess::NotRunning;
    if (!finished) {
        start.kill();
        start.waitForFinished();
    }
    // A knock that came as the process ended is still waiting to be taken.
    const int late = ::accept(listener, nullptr, nullptr);
    knocked = knocked || late >= 0;
    if (late >= 0)
        ::close(late);
    ::close(listener);
    EXPECT_FALSE(knocked) << "the voice's start connected to the sound server";
    ASSERT_TRUE(finished) << "the voice's start did not end";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    const QList<QByteArray> printed = start.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0].toInt(), 22050);
    EXPECT_GT(printed[1].toLongLong(), 2205) << "fewer than 0.1 s of speech for three words";
}

}
