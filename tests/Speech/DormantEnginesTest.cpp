// The declared engines that cannot run here: their configuration format and error texts.

#include "Speech/OrpheusTTSEngine.h"
#include "Speech/SpeechToSpeechEngine.h"
#include "Speech/Supertonic3TTSEngine.h"
#include "Speech/SupertonicTTSEngine.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(DormantEngines, SupertonicConfigJson)
{
    using Config = SupertonicTTSEngine::SupertonicConfig;
    struct Case {
        const char* json;
        std::optional<Config> expected; // none: fails to decode
    };
    const QList<Case> cases = {
        {"{}", Config{44100, 512, 228, 24}},
        {R"({"n_mels": 80})", Config{44100, 512, 80, 24}},
        {R"({"sample_rate": null, "hop_length": 256, "other": "x"})", Config{44100, 256, 228, 24}},
        {R"({"n_latent": "24"})", std::nullopt},
        {R"({"sample_rate": 22050.5})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = Config::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.json;
        if (decoded && c.expected)
            EXPECT_EQ(*decoded, *c.expected) << c.json;
    }
    const QJsonObject encoded = Config{44100, 512, 80, 24}.toJson();
    EXPECT_EQ(encoded.keys().size(), 4);
    EXPECT_EQ(encoded.value("n_mels").toInt(), 80);
}

TEST(DormantEngines, ErrorTexts)
{
    using O = OrpheusTTSEngine::OrpheusError::Kind;
    EXPECT_EQ((OrpheusTTSEngine::OrpheusError{O::modelLoadFailed, "x"}).description(), "Failed to load Orpheus model: x");
    EXPECT_EQ(MarvisTTSEngine::description({O::modelNotDownloaded, {}}), "Marvis model not downloaded. Please download it from Models.");
    EXPECT_EQ((OrpheusTTSEngine::OrpheusError{O::voiceNotFound, "tara"}).description(), "Voice 'tara' not found");
    using S = SupertonicTTSEngine::SupertonicError::Kind;
    EXPECT_EQ((SupertonicTTSEngine::SupertonicError{S::configLoadFailed, "bad"}).description(), "Failed to load config: bad");
    EXPECT_EQ((SupertonicTTSEngine::SupertonicError{S::onnxNotAvailable, {}}).description(), "ONNX Runtime not available");
    using T = SpeechToSpeechEngine::SpeechToSpeechError::Kind;
    EXPECT_EQ((SpeechToSpeechEngine::SpeechToSpeechError{T::engineNotLoaded, SpeechToSpeechEngine::rawValue(SpeechToSpeechEngine::TTSEngineType::marvis)})
                  .description(),
              "Marvis engine not loaded");
    EXPECT_EQ((SpeechToSpeechEngine::SpeechToSpeechError{T::engineNotLoaded, ""}).description(), " engine not loaded");
    EXPECT_FALSE(SpeechToSpeechEngine::fromRawValue("orpheus").has_value());
    EXPECT_EQ(SpeechToSpeechEngine::fromRawValue("Marvis"), SpeechToSpeechEngine::TTSEngineType::marvis);
    const QString supertonic3 = Supertonic3TTSEngine::description(Supertonic3TTSEngine::Supertonic3Error::notAvailable);
    EXPECT_TRUE(supertonic3.startsWith("Supertonic3 TTS is not yet available — "));
    EXPECT_TRUE(supertonic3.endsWith("The voice option exists for forward compatibility; pick another voice for now."));
}

TEST(DormantEngines, VoiceCloneRequestsEndUnavailable)
{
    VoiceCloneTTSEngine engine;
    EXPECT_EQ(engine.currentVariant, VoiceCloneTTSEngine::ChatterboxVariant::turbo);
    EXPECT_FLOAT_EQ(engine.temperature, 0.8f);
    EXPECT_FLOAT_EQ(engine.exaggeration, 0.1f);
    EXPECT_FLOAT_EQ(engine.cfgWeight, 0.5f);
    ClonedVoice voice;
    voice.name = "Grandpa";
    QStringList failures;
    auto collect = [&](const std::optional<QString>& f) { failures << f.value_or("success"); };
    engine.loadModel(VoiceCloneTTSEngine::ChatterboxVariant::full, collect);
    engine.speak("secret words", voice, std::nullopt, collect);
    engine.generateToFile("secret words", voice, VoiceCloneTTSEngine::ChatterboxVariant::turbo, collect);
    EXPECT_TRUE(failures.isEmpty()); // completions come later, never inside the call
    ASSERT_TRUE(TestSupport::waitFor([&] { return failures.size() == 3; }));
    const QString unavailable = VoiceCloneTTSEngine::VoiceCloneError{VoiceCloneTTSEngine::VoiceCloneError::Kind::modelLibraryNotAvailable, {}}.description();
    EXPECT_EQ(failures, QStringList({unavailable, unavailable, unavailable}));
    engine.currentVoiceId = QUuid::createUuid();
    engine.loadingProgress = 0.5;
    engine.unloadModel();
    EXPECT_FALSE(engine.currentVoiceId.has_value());
    EXPECT_EQ(engine.loadingProgress, 0);
}
