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

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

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

}
