// The system speech recognizer (pocketsphinx with Debian's English model) on real speech:
// flite's kal16 voice and the jfk.wav recording.

#include <QDir>
#include <gtest/gtest.h>

#include "Dictation/SpeechAudio.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
std::expected<QString, SystemSpeechRecognizer::Error> recognise(SystemSpeechRecognizer& r, const QString& path)
{
    std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
    r.transcribe(path, [&](auto v) { out = v; });
    TestSupport::waitFor([&] { return out.has_value(); }, 120s);
    return out.value_or(std::unexpected(SystemSpeechRecognizer::Error::recognitionFailed));
}
}

TEST(SystemSpeechRecognizer, RecognisesFliteSpeechWordForWord)
{
    SystemSpeechRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable()) << recognizer.modelFolder().toStdString();
    const QStringList sentences = {
        "please open the window",
        "the weather is nice today",
        "i would like a cup of coffee",
    };
    for (const QString& s : sentences) {
        const auto text = recognise(recognizer, SpeechTestModels::speak(s));
        ASSERT_TRUE(text.has_value()) << SystemSpeechRecognizer::description(text.error()).toStdString();
        EXPECT_EQ(text->toStdString(), s.toStdString());
    }
}

TEST(SystemSpeechRecognizer, RecognisesARealRecording)
{
    SystemSpeechRecognizer recognizer;
    const auto text = recognise(recognizer, QStringLiteral(QUORVEL_JFK_WAV));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("country")) << text->toStdString();
    EXPECT_TRUE(text->contains("can do for you")) << text->toStdString();
}

TEST(SystemSpeechRecognizer, SamplesAtAnotherRateAndErrors)
{
    SystemSpeechRecognizer recognizer;
    auto decoded = SpeechAudio::readFile(SpeechTestModels::speak("the weather is nice today"));
    ASSERT_TRUE(decoded.has_value());
    // 16 kHz -> 32 kHz by repeating samples; the recognizer converts back.
    std::vector<float> doubled;
    for (float s : decoded->samples) {
        doubled.push_back(s);
        doubled.push_back(s);
    }
    std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
    recognizer.transcribeSamples(doubled, 32000, [&](auto v) { out = v; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, 120s));
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->toStdString(), "the weather is nice today");

    const auto missing = recognise(recognizer, QDir(TestSupport::homeFolder()).filePath("none.wav"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), SystemSpeechRecognizer::Error::audioLoadFailed);

    SystemSpeechRecognizer noModel(QDir(TestSupport::homeFolder()).filePath("no-model"));
    EXPECT_FALSE(noModel.isAvailable());
    const auto unavailable = noModel.recognize(std::vector<float>(16000));
    ASSERT_FALSE(unavailable.has_value());
    EXPECT_EQ(unavailable.error(), SystemSpeechRecognizer::Error::notAvailable);
}
