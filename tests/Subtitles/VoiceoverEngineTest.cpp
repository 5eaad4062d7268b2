#include "Speech/EspeakSynthesizer.h"
#include "Subtitles/VoiceoverEngine.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

/// A synthesizer that only tells when it is released.
class CountedSynthesizer : public SpeechSynthesizer {
public:
    explicit CountedSynthesizer(int& released) : m_released(released) {}
    ~CountedSynthesizer() override { ++m_released; }
    QList<SystemVoice> installedVoices() const override { return {}; }
    void speak(UtteranceId, const Utterance&) override {}
    void pause() override {}
    void resume() override {}
    void stop() override {}

private:
    int& m_released;
};

} // namespace

TEST(VoiceoverEngine, StartsIdleWithTheSystemVoiceAndReleasesWhatItHolds)
{
    int released = 0;
    {
        VoiceoverEngine engine;
        EXPECT_FALSE(engine.isProcessing());
        EXPECT_EQ(engine.progress(), 0.0);
        EXPECT_TRUE(engine.segments().isEmpty());
        EXPECT_FALSE(engine.error().has_value());
        EXPECT_NE(dynamic_cast<EspeakSynthesizer*>(&engine.synthesizer()), nullptr) << "the system speech synthesizer";

        engine.setSynthesizer(std::make_unique<CountedSynthesizer>(released));
        EXPECT_EQ(dynamic_cast<EspeakSynthesizer*>(&engine.synthesizer()), nullptr);
        engine.setSynthesizer(nullptr); // no synthesizer is no replacement
        EXPECT_NE(dynamic_cast<CountedSynthesizer*>(&engine.synthesizer()), nullptr);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1) << "the engine releases its synthesizer with itself";
}

TEST(VoiceoverEngine, ErrorsDescribeThemselves)
{
    using Kind = VoiceoverEngine::VoiceoverError::Kind;
    const struct {
        Kind kind;
        const char* detail;
        const char* description;
    } rows[] = {
        {Kind::generationFailed, "the voice is missing", "Generation failed: the voice is missing"},
        {Kind::exportFailed, "disk full", "Export failed: disk full"},
        {Kind::noSegments, "ignored", "No segments to process"},
    };
    for (const auto& row : rows)
        EXPECT_EQ((VoiceoverEngine::VoiceoverError{row.kind, row.detail}.description().toStdString()), row.description);
}

TEST(VoiceoverEngine, SegmentsEncodeWithTheirFieldNamesAndRefuseAMissingField)
{
    VoiceoverSegment plain;
    plain.text = QStringLiteral("Bonjour à tous");
    plain.startTime = 1.5;
    plain.duration = 2.25;
    plain.voiceId = QStringLiteral("system:fr");
    plain.volume = 0.8;
    plain.speed = 1.2;
    VoiceoverSegment withAudio = plain;
    withAudio.audioPath = QStringLiteral("/tmp/seg 1.wav");

    for (const VoiceoverSegment& segment : {plain, withAudio}) {
        const QJsonObject json = segment.toJson();
        QStringList keys = json.keys();
        keys.sort();
        QStringList expected{"duration", "id", "speed", "startTime", "text", "voiceId", "volume"};
        if (segment.audioPath)
            expected << "audioPath";
        expected.sort();
        EXPECT_EQ(keys, expected);
        // Through text and back, as a stored job would go.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        EXPECT_EQ(VoiceoverSegment::fromJson(reread), segment);
    }

    for (const char* key : {"id", "text", "startTime", "duration", "voiceId", "volume", "speed"}) {
        QJsonObject broken = withAudio.toJson();
        broken.remove(QLatin1String(key));
        EXPECT_FALSE(VoiceoverSegment::fromJson(broken).has_value()) << key;
    }
    QJsonObject wrongType = plain.toJson();
    wrongType.insert("startTime", "1.5");
    EXPECT_FALSE(VoiceoverSegment::fromJson(wrongType).has_value()) << "a number is never read from text";
}
