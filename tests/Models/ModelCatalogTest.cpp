#include "Models/ModelDefinition.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

QStringList ids(const QList<ModelDefinition>& list)
{
    QStringList out;
    for (const auto& d : list)
        out << d.id;
    return out;
}

struct Expected {
    const char* id;
    const char* name;
    ModelCategory category;
    bool isDefault;
    bool isHidden;
    qint64 size;
    const char* descriptionStart;
    const char* repository; ///< Linux repository, "" when nothing to fetch
    QStringList files;
    const char* page;       ///< page repository when nothing to fetch
};

QStringList kokoroFiles()
{
    QStringList f{"onnx/model_quantized.onnx", "tokenizer.json"};
    for (const char* v : {"af_heart", "af_bella", "af_nicole", "af_sarah", "af_sky", "am_adam", "am_michael", "bf_emma",
                          "bf_isabella", "bm_george", "bm_lewis"})
        f << QStringLiteral("voices/%1.bin").arg(QLatin1String(v));
    return f;
}
const QStringList kNemotron{"encoder.onnx", "encoder.onnx.data", "decoder.onnx", "decoder.onnx.data", "joint.onnx", "joint.onnx.data", "vocab.txt"};

const QList<Expected>& table()
{
    using C = ModelCategory;
    static const QList<Expected> t = {
        {"whisper-large-v3-turbo", "Whisper Large V3 Turbo", C::stt, false, false, 1610000000, "High accuracy multilingual STT (99 languages). Alternative to Parakeet.", "ggerganov/whisper.cpp", {"ggml-large-v3-turbo.bin"}, ""},
        {"whisper-large-v3-mlx", "Whisper Large V3", C::stt, false, false, 3080000000, "Highest accuracy, slower", "ggerganov/whisper.cpp", {"ggml-large-v3.bin"}, ""},
        {"whisper-small-mlx", "Whisper Small", C::stt, false, false, 481000000, "Fastest, good for quick notes", "ggerganov/whisper.cpp", {"ggml-small.bin"}, ""},
        {"parakeet-tdt-v3", "Parakeet V3 (Recommended)", C::stt, true, false, 800000000, "Ultra-fast STT (~190x real-time). 25 European languages. Downloads when first used.", "ggml-org/parakeet-GGUF", {"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"}, ""},
        {"parakeet-tdt-v2", "Parakeet V2", C::stt, false, false, 600000000, "Ultra-fast English-only STT with highest recall. Smaller download.", "", {}, "nvidia/parakeet-tdt-0.6b-v2"},
        {"nemotron-streaming-en-560", "Nemotron 0.6B (English)", C::stt, false, false, 500000000, "NVIDIA cache-aware streaming ASR with live transcription. Half the size of Parakeet, ~560ms low-latency streaming. English only. Downloads when first used.", "Garnet-Owl/nemo-voice-typing-asr", kNemotron, ""},
        {"nemotron-streaming-ml-2240", "Nemotron 3.5 (Multilingual)", C::stt, false, false, 600000000, "NVIDIA Nemotron 3.5 cache-aware streaming ASR with live transcription and automatic language detection (English, Spanish, French, Italian, Portuguese, German, Chinese, Japanese). 2.24s chunks tuned for accuracy. Downloads when first used.", "", {}, "FluidInference/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML"},
        {"kokoro-mlx", "Kokoro TTS (Recommended)", C::tts, true, false, 340000000, "High-quality neural TTS with 11 natural English voices. More languages coming soon!", "onnx-community/Kokoro-82M-v1.0-ONNX", kokoroFiles(), ""},
        {"qwen3-tts-1.7b", "Qwen3 TTS 1.7B", C::tts, false, false, 3400000000, "High-quality multilingual TTS with 7 predefined voices. English & Chinese. Downloads when first used.", "", {}, "mlx-community/Qwen3-TTS-12Hz-1.7B-Base-bf16"},
        {"qwen3-tts-0.6b", "Qwen3 TTS 0.6B", C::tts, false, false, 1200000000, "Compact multilingual TTS. Smaller download, good quality. Downloads when first used.", "", {}, "mlx-community/Qwen3-TTS-12Hz-0.6B-Base-bf16"},
        {"qwen3-tts-voicedesign", "Qwen3 Voice Design 1.7B", C::tts, false, false, 3400000000, "Create custom voices from text descriptions. Downloads when first used.", "", {}, "mlx-community/Qwen3-TTS-12Hz-1.7B-VoiceDesign-bf16"},
        {"gemma-4-e2b-it-qat-4bit", "Gemma 4 E2B QAT", C::llm, false, false, 3576229888, "128K context. Google's QAT-trained 2B edge model — bf16-quality at 4-bit size. Fast & lightweight.", "google/gemma-4-E2B-it-qat-q4_0-gguf", {"gemma-4-E2B_q4_0-it.gguf"}, ""},
        {"gemma-4-e4b-it-qat-4bit", "Gemma 4 E4B QAT (Recommended)", C::llm, true, false, 5368709120, "128K context. Google's QAT 4B MatFormer — bf16-quality at 4-bit size. Recommended for summaries, autocomplete, and agent mode.", "google/gemma-4-E4B-it-qat-q4_0-gguf", {"gemma-4-E4B_q4_0-it.gguf"}, ""},
        {"gemma-4-12b-it-qat-4bit", "Gemma 4 12B QAT", C::llm, false, false, 7489445888, "128K context. Google's QAT 12B dense — the best Gemma reasoning here, for computers with plenty of memory. bf16-quality at 4-bit size.", "google/gemma-4-12B-it-qat-q4_0-gguf", {"gemma-4-12b-it-qat-q4_0.gguf"}, ""},
        {"gemma-4-e2b-base-q4km", "Gemma 4 E2B Base (Autocomplete)", C::llm, false, true, 3427861984, "Plain completion model used only for inline autocomplete. Continues your text instead of chatting.", "unsloth/gemma-4-E2B-GGUF", {"gemma-4-E2B.Q4_K_M.gguf"}, ""},
    };
    return t;
}

class ModelCatalogTest : public ::testing::Test {
protected:
    SettingsStore settings; // in memory
};

TEST_F(ModelCatalogTest, EveryEntryMatchesTheCatalogueWithLinuxSources)
{
    const auto all = ModelDefinition::allModels(&settings);
    ASSERT_EQ(all.size(), 15);
    const QString hub = QStringLiteral("https://huggingface.co");
    for (int i = 0; i < 15; ++i) {
        const Expected& x = table()[i];
        const ModelDefinition& d = all[i];
        SCOPED_TRACE(x.id);
        EXPECT_EQ(d.id, QString::fromUtf8(x.id));
        EXPECT_EQ(d.name, QString::fromUtf8(x.name));
        EXPECT_EQ(d.description, QString::fromUtf8(x.descriptionStart));
        EXPECT_EQ(d.category, x.category);
        EXPECT_EQ(d.isDefault, x.isDefault);
        EXPECT_EQ(d.isHidden, x.isHidden);
        EXPECT_EQ(d.size, x.size);
        EXPECT_TRUE(d.dependencies.isEmpty());
        EXPECT_FALSE(d.mlxModelId.has_value());
        if (QByteArray(x.repository).isEmpty()) {
            EXPECT_EQ(d.downloadURL, QString());
            EXPECT_TRUE(d.requiredFiles.isEmpty());
            EXPECT_EQ(d.huggingFaceURL, hub + "/" + QString::fromUtf8(x.page));
            EXPECT_FALSE(d.isAvailableForDownload());
        } else {
            EXPECT_EQ(d.huggingFaceURL, hub + "/" + QString::fromUtf8(x.repository));
            EXPECT_EQ(d.downloadURL, hub + "/" + QString::fromUtf8(x.repository) + "/resolve/main/");
            EXPECT_EQ(d.requiredFiles, x.files);
        }
        const bool llm = d.category == ModelCategory::llm;
        EXPECT_EQ(d.ggufFilename.has_value(), llm);
        EXPECT_EQ(d.license.has_value(), llm);
        EXPECT_EQ(d.contextWindow.has_value(), llm);
        EXPECT_EQ(d.minRAMGB.has_value(), llm);
        if (llm)
            EXPECT_EQ(*d.ggufFilename, d.requiredFiles.value(0)); // the GGUF file is the one fetched
    }
    struct Llm { const char* id; int ram; std::optional<ModelQuality> q; int ctx; };
    for (const Llm& l : {Llm{"gemma-4-e2b-it-qat-4bit", 8, ModelQuality::great, 128000}, Llm{"gemma-4-e4b-it-qat-4bit", 18, ModelQuality::great, 128000},
                         Llm{"gemma-4-12b-it-qat-4bit", 24, ModelQuality::excellent, 128000}, Llm{"gemma-4-e2b-base-q4km", 8, std::nullopt, 2048}}) {
        const auto d = ModelDefinition::find(l.id, &settings);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->minRAMGB, l.ram);
        EXPECT_EQ(d->qualityRating, l.q);
        EXPECT_EQ(d->contextWindow, l.ctx);
        EXPECT_EQ(d->license, QStringLiteral("Apache 2.0"));
    }
}

TEST_F(ModelCatalogTest, HubBaseAndRepositoryOverridesComeFromSettings)
{
    settings.setString("modelHubBaseURL", "http://127.0.0.1:8080/");
    QJsonObject overrides;
    overrides.insert("parakeet-tdt-v2", "someone/parakeet-v2-ggml");           // repository only: default file name
    overrides.insert("whisper-small-mlx", QJsonObject{{"repository", "mirror/whisper"}, {"files", QJsonArray{"small.bin"}}});
    overrides.insert("kokoro-mlx", QJsonObject{{"repository", "../escape"}});   // unsafe: ignored
    overrides.insert("qwen3-tts-0.6b", QJsonObject{{"repository", "a/b"}, {"files", QJsonArray{"../../etc/passwd"}}}); // unsafe
    settings.setDictionary("modelRepositoryOverrides", overrides);
    settings.setString("ggufCommunityPublisher", "someone-else");

    const auto v2 = ModelDefinition::find("parakeet-tdt-v2", &settings);
    EXPECT_EQ(v2->downloadURL, "http://127.0.0.1:8080/someone/parakeet-v2-ggml/resolve/main/");
    EXPECT_EQ(v2->requiredFiles, QStringList{"ggml-parakeet-tdt-0.6b-v2-q8_0.bin"});
    const auto small = ModelDefinition::find("whisper-small-mlx", &settings);
    EXPECT_EQ(small->downloadURL, "http://127.0.0.1:8080/mirror/whisper/resolve/main/");
    EXPECT_EQ(small->requiredFiles, QStringList{"small.bin"});
    EXPECT_EQ(ModelDefinition::find("kokoro-mlx", &settings)->downloadURL, "http://127.0.0.1:8080/onnx-community/Kokoro-82M-v1.0-ONNX/resolve/main/");
    EXPECT_FALSE(ModelDefinition::find("qwen3-tts-0.6b", &settings)->isAvailableForDownload());
    EXPECT_EQ(ModelDefinition::find("gemma-4-e2b-base-q4km", &settings)->huggingFaceURL, "http://127.0.0.1:8080/someone-else/gemma-4-E2B-GGUF");
}

TEST_F(ModelCatalogTest, QueriesOverTheBuiltInList)
{
    EXPECT_TRUE(ModelDefinition::find("gemma-4-e2b-base-q4km", &settings));
    EXPECT_FALSE(ModelDefinition::find("PARAKEET-TDT-V3", &settings));
    EXPECT_FALSE(ModelDefinition::find("", &settings));
    EXPECT_EQ(ModelDefinition::visibleModels(&settings).size(), 14);
    EXPECT_FALSE(ids(ModelDefinition::models(ModelCategory::llm, &settings)).contains("gemma-4-e2b-base-q4km"));
    EXPECT_FALSE(ids(ModelDefinition::alternativeModels(ModelCategory::llm, &settings)).contains("gemma-4-e2b-base-q4km"));
    EXPECT_EQ(ModelDefinition::defaultModel(ModelCategory::stt, &settings)->id, "parakeet-tdt-v3");
    EXPECT_EQ(ModelDefinition::defaultModel(ModelCategory::tts, &settings)->id, "kokoro-mlx");
    EXPECT_EQ(ModelDefinition::defaultModel(ModelCategory::llm, &settings)->id, "gemma-4-e4b-it-qat-4bit");
    EXPECT_FALSE(ModelDefinition::defaultModel(ModelCategory::voiceClone, &settings));
    EXPECT_EQ(ids(ModelDefinition::defaultTTSModels(&settings)), QStringList{"kokoro-mlx"});
    EXPECT_TRUE(ModelDefinition::models(ModelCategory::voiceClone, &settings).isEmpty());
    EXPECT_EQ(ids(ModelDefinition::alternativeModels(ModelCategory::tts, &settings)),
              (QStringList{"qwen3-tts-1.7b", "qwen3-tts-0.6b", "qwen3-tts-voicedesign"}));
}

TEST_F(ModelCatalogTest, FeaturedPicks)
{
    struct Case {
        ModelCategory category;
        QSet<QString> downloaded;
        std::optional<QString> active;
        QStringList featured;
        QStringList others;
    };
    const QList<Case> cases = {
        {ModelCategory::stt, {}, std::nullopt, {"parakeet-tdt-v3", "whisper-small-mlx"},
         {"whisper-large-v3-turbo", "whisper-large-v3-mlx", "parakeet-tdt-v2", "nemotron-streaming-en-560", "nemotron-streaming-ml-2240"}},
        {ModelCategory::llm, {}, std::nullopt, {"gemma-4-e4b-it-qat-4bit", "gemma-4-e2b-it-qat-4bit"}, {"gemma-4-12b-it-qat-4bit"}},
        {ModelCategory::tts, {}, std::nullopt, {"kokoro-mlx", "qwen3-tts-0.6b"}, {"qwen3-tts-1.7b", "qwen3-tts-voicedesign"}},
        {ModelCategory::stt, {"nemotron-streaming-en-560", "whisper-large-v3-turbo"}, QString("whisper-large-v3-mlx"),
         {"whisper-large-v3-mlx", "whisper-large-v3-turbo"},
         {"whisper-small-mlx", "parakeet-tdt-v3", "parakeet-tdt-v2", "nemotron-streaming-en-560", "nemotron-streaming-ml-2240"}},
        {ModelCategory::llm, {"gemma-4-12b-it-qat-4bit"}, QString("gemma-4-e2b-base-q4km"),
         {"gemma-4-12b-it-qat-4bit", "gemma-4-e4b-it-qat-4bit"}, {"gemma-4-e2b-it-qat-4bit"}},
        {ModelCategory::stt, {}, QString("no-such-model"), {"parakeet-tdt-v3", "whisper-small-mlx"},
         {"whisper-large-v3-turbo", "whisper-large-v3-mlx", "parakeet-tdt-v2", "nemotron-streaming-en-560", "nemotron-streaming-ml-2240"}},
        {ModelCategory::voiceClone, {"x"}, QString("y"), {}, {}},
    };
    for (const Case& c : cases) {
        const auto [featured, others] = ModelDefinition::featuredModels(c.category, c.downloaded, c.active, &settings);
        EXPECT_EQ(ids(featured), c.featured);
        EXPECT_EQ(ids(others), c.others);
    }
}

TEST_F(ModelCatalogTest, ContextWindowLabel)
{
    ModelDefinition d;
    EXPECT_FALSE(d.contextWindowLabel());
    for (auto [n, text] : {std::pair{999, "999 tokens"}, {1000, "1K tokens"}, {1999, "1K tokens"}, {2048, "2K tokens"}, {128000, "128K tokens"}, {512, "512 tokens"}}) {
        d.contextWindow = n;
        EXPECT_EQ(*d.contextWindowLabel(), QString::fromUtf8(text));
    }
}

TEST_F(ModelCatalogTest, SerialisedFormRoundTripsAndRejectsBadInput)
{
    for (const ModelDefinition& d : ModelDefinition::allModels(&settings)) {
        const QJsonObject o = d.toJson();
        EXPECT_EQ(o.contains("ggufFilename"), d.ggufFilename.has_value());
        EXPECT_FALSE(o.contains("mlxModelId"));
        auto back = ModelDefinition::fromJson(o);
        ASSERT_TRUE(back) << d.id.toStdString();
        EXPECT_EQ(*back, d);
    }
    EXPECT_EQ(ModelDefinition::find("gemma-4-12b-it-qat-4bit", &settings)->toJson().value("qualityRating").toString(), "Excellent");
    EXPECT_EQ(ModelDefinition::find("kokoro-mlx", &settings)->toJson().value("category").toString(), "Text-to-Speech");
    EXPECT_EQ(ModelDefinition::find("kokoro-mlx", &settings)->toJson().keys().size(), 11);

    const QJsonObject good = ModelDefinition::find("kokoro-mlx", &settings)->toJson();
    using E = ModelDefinition::DecodeError;
    struct Bad { const char* key; QJsonValue value; E error; };
    for (const Bad& b : {Bad{"isHidden", QJsonValue(QJsonValue::Undefined), E::missingKey}, Bad{"size", "12", E::wrongType},
                         Bad{"size", 1.5, E::wrongType}, Bad{"category", "Speech", E::badRawValue}, Bad{"qualityRating", "great", E::badRawValue},
                         Bad{"requiredFiles", QJsonArray{1}, E::wrongType}, Bad{"isDefault", 1, E::wrongType}}) {
        QJsonObject o = good;
        if (b.value.isUndefined())
            o.remove(b.key);
        else
            o.insert(b.key, b.value);
        auto r = ModelDefinition::fromJson(o);
        ASSERT_FALSE(r) << b.key;
        EXPECT_EQ(r.error(), b.error) << b.key;
    }
    EXPECT_EQ(ModelCategoryInfo::fromRawValue("AI Summarization"), ModelCategory::llm);
    EXPECT_FALSE(ModelCategoryInfo::fromRawValue("ai summarization"));
    EXPECT_EQ(ModelQualityInfo::allCases().first(), ModelQuality::basic);
}

} // namespace
