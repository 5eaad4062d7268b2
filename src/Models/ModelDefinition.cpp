#include "Models/ModelDefinition.h"

#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"

#include <QJsonArray>
#include <mutex>

// ---- enumerations ------------------------------------------------------------------------------

namespace ModelCategoryInfo {
QString rawValue(ModelCategory category)
{
    switch (category) {
    case ModelCategory::stt: return QStringLiteral("Speech-to-Text");
    case ModelCategory::tts: return QStringLiteral("Text-to-Speech");
    case ModelCategory::voiceClone: return QStringLiteral("Voice Cloning");
    case ModelCategory::llm: return QStringLiteral("AI Summarization");
    }
    return {};
}
std::optional<ModelCategory> fromRawValue(const QString& raw)
{
    for (ModelCategory c : allCases())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}
QList<ModelCategory> allCases() { return {ModelCategory::stt, ModelCategory::tts, ModelCategory::voiceClone, ModelCategory::llm}; }
}

namespace ModelQualityInfo {
QString rawValue(ModelQuality quality)
{
    switch (quality) {
    case ModelQuality::basic: return QStringLiteral("Basic");
    case ModelQuality::good: return QStringLiteral("Good");
    case ModelQuality::great: return QStringLiteral("Great");
    case ModelQuality::excellent: return QStringLiteral("Excellent");
    }
    return {};
}
std::optional<ModelQuality> fromRawValue(const QString& raw)
{
    for (ModelQuality q : allCases())
        if (rawValue(q) == raw)
            return q;
    return std::nullopt;
}
QList<ModelQuality> allCases() { return {ModelQuality::basic, ModelQuality::good, ModelQuality::great, ModelQuality::excellent}; }
}

// ---- the fixed part of the catalogue -----------------------------------------------------------

namespace {

// Where an entry's files come from on Linux. `linuxRepository` empty: nothing to fetch on this
// system unless the overrides setting names a repository (then `filesWhenSet` are the files).
// `pageRepository` names the model's page when there is no Linux repository.
enum class Owner { fixed, ggufPublisher, speechToolkitPublisher };
struct Source {
    QString linuxRepository;
    QStringList files;
    QString pageRepository;
    Owner pageOwner = Owner::fixed;
    QStringList filesWhenSet;
};

struct Fixed {
    ModelDefinition entry; // sources left empty
    Source source;
};

QStringList kokoroVoiceNames()
{
    return {"af_heart", "af_bella", "af_nicole", "af_sarah", "af_sky", "am_adam",
            "am_michael", "bf_emma", "bf_isabella", "bm_george", "bm_lewis"};
}

QStringList nemotronOnnxFiles()
{
    return {"encoder.onnx", "encoder.onnx.data", "decoder.onnx", "decoder.onnx.data",
            "joint.onnx", "joint.onnx.data", "vocab.txt"};
}

ModelDefinition make(const char* id, const char* name, ModelCategory category, bool isDefault, bool isHidden,
                     qint64 size, const QString& description)
{
    ModelDefinition d;
    d.id = QString::fromUtf8(id);
    d.name = QString::fromUtf8(name);
    d.category = category;
    d.isDefault = isDefault;
    d.isHidden = isHidden;
    d.size = size;
    d.description = description;
    return d;
}

ModelDefinition withLlm(ModelDefinition d, const char* gguf, int minRam, std::optional<ModelQuality> quality, int context)
{
    d.ggufFilename = QString::fromUtf8(gguf);
    d.minRAMGB = minRam;
    d.qualityRating = quality;
    d.license = QStringLiteral("Apache 2.0");
    d.contextWindow = context;
    return d;
}

const QList<Fixed>& fixedCatalogue()
{
    static std::once_flag once;
    static QList<Fixed> list;
    std::call_once(once, [] {
        using C = ModelCategory;
        const QString whisperRepo = QStringLiteral("ggerganov/whisper.cpp");
        QStringList kokoroFiles{QStringLiteral("onnx/model_quantized.onnx"), QStringLiteral("tokenizer.json")};
        for (const QString& v : kokoroVoiceNames())
            kokoroFiles << QStringLiteral("voices/%1.bin").arg(v);

        list = {
            {make("whisper-large-v3-turbo", "Whisper Large V3 Turbo", C::stt, false, false, 1610000000,
                  QStringLiteral("High accuracy multilingual STT (99 languages). Alternative to Parakeet.")),
             {whisperRepo, {"ggml-large-v3-turbo.bin"}, {}, Owner::fixed, {}}},
            {make("whisper-large-v3-mlx", "Whisper Large V3", C::stt, false, false, 3080000000,
                  QStringLiteral("Highest accuracy, slower")),
             {whisperRepo, {"ggml-large-v3.bin"}, {}, Owner::fixed, {}}},
            {make("whisper-small-mlx", "Whisper Small", C::stt, false, false, 481000000,
                  QStringLiteral("Fastest, good for quick notes")),
             {whisperRepo, {"ggml-small.bin"}, {}, Owner::fixed, {}}},
            {make("parakeet-tdt-v3", "Parakeet V3 (Recommended)", C::stt, true, false, 800000000,
                  QStringLiteral("Ultra-fast STT (~190x real-time). 25 European languages. Downloads when first used.")),
             {QStringLiteral("ggml-org/parakeet-GGUF"), {"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"}, {}, Owner::fixed, {}}},
            {make("parakeet-tdt-v2", "Parakeet V2", C::stt, false, false, 600000000,
                  QStringLiteral("Ultra-fast English-only STT with highest recall. Smaller download.")),
             {{}, {}, QStringLiteral("nvidia/parakeet-tdt-0.6b-v2"), Owner::fixed, {"ggml-parakeet-tdt-0.6b-v2-q8_0.bin"}}},
            {make("nemotron-streaming-en-560", "Nemotron 0.6B (English)", C::stt, false, false, 500000000,
                  QStringLiteral("NVIDIA cache-aware streaming ASR with live transcription. Half the size of Parakeet, "
                                 "~560ms low-latency streaming. English only. Downloads when first used.")),
             {QStringLiteral("Garnet-Owl/nemo-voice-typing-asr"), nemotronOnnxFiles(), {}, Owner::fixed, {}}},
            {make("nemotron-streaming-ml-2240", "Nemotron 3.5 (Multilingual)", C::stt, false, false, 600000000,
                  QStringLiteral("NVIDIA Nemotron 3.5 cache-aware streaming ASR with live transcription and automatic "
                                 "language detection (English, Spanish, French, Italian, Portuguese, German, Chinese, "
                                 "Japanese). 2.24s chunks tuned for accuracy. Downloads when first used.")),
             {{}, {}, QStringLiteral("Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML"), Owner::speechToolkitPublisher,
              nemotronOnnxFiles()}},
            {make("kokoro-mlx", "Kokoro TTS (Recommended)", C::tts, true, false, 340000000,
                  QStringLiteral("High-quality neural TTS with 11 natural English voices. More languages coming soon!")),
             {QStringLiteral("onnx-community/Kokoro-82M-v1.0-ONNX"), kokoroFiles, {}, Owner::fixed, {}}},
            {make("qwen3-tts-1.7b", "Qwen3 TTS 1.7B", C::tts, false, false, 3400000000,
                  QStringLiteral("High-quality multilingual TTS with 7 predefined voices. English & Chinese. Downloads when first used.")),
             {{}, {}, QStringLiteral("mlx-community/Qwen3-TTS-12Hz-1.7B-Base-bf16"), Owner::fixed, {}}},
            {make("qwen3-tts-0.6b", "Qwen3 TTS 0.6B", C::tts, false, false, 1200000000,
                  QStringLiteral("Compact multilingual TTS. Smaller download, good quality. Downloads when first used.")),
             {{}, {}, QStringLiteral("mlx-community/Qwen3-TTS-12Hz-0.6B-Base-bf16"), Owner::fixed, {}}},
            {make("qwen3-tts-voicedesign", "Qwen3 Voice Design 1.7B", C::tts, false, false, 3400000000,
                  QStringLiteral("Create custom voices from text descriptions. Downloads when first used.")),
             {{}, {}, QStringLiteral("mlx-community/Qwen3-TTS-12Hz-1.7B-VoiceDesign-bf16"), Owner::fixed, {}}},
            {withLlm(make("gemma-4-e2b-it-qat-4bit", "Gemma 4 E2B QAT", C::llm, false, false, 3576229888,
                          QStringLiteral("128K context. Google's QAT-trained 2B edge model — bf16-quality at 4-bit size. Fast & lightweight.")),
                     "gemma-4-E2B_q4_0-it.gguf", 8, ModelQuality::great, 128000),
             {QStringLiteral("google/gemma-4-E2B-it-qat-q4_0-gguf"), {"gemma-4-E2B_q4_0-it.gguf"}, {}, Owner::fixed, {}}},
            {withLlm(make("gemma-4-e4b-it-qat-4bit", "Gemma 4 E4B QAT (Recommended)", C::llm, true, false, 5368709120,
                          QStringLiteral("128K context. Google's QAT 4B MatFormer — bf16-quality at 4-bit size. "
                                         "Recommended for summaries, autocomplete, and agent mode.")),
                     "gemma-4-E4B_q4_0-it.gguf", 18, ModelQuality::great, 128000),
             {QStringLiteral("google/gemma-4-E4B-it-qat-q4_0-gguf"), {"gemma-4-E4B_q4_0-it.gguf"}, {}, Owner::fixed, {}}},
            {withLlm(make("gemma-4-12b-it-qat-4bit", "Gemma 4 12B QAT", C::llm, false, false, 7489445888,
                          QStringLiteral("128K context. Google's QAT 12B dense — the best Gemma reasoning here, for computers with "
                                         "plenty of memory. bf16-quality at 4-bit size.")),
                     "gemma-4-12b-it-qat-q4_0.gguf", 24, ModelQuality::excellent, 128000),
             {QStringLiteral("google/gemma-4-12B-it-qat-q4_0-gguf"), {"gemma-4-12b-it-qat-q4_0.gguf"}, {}, Owner::fixed, {}}},
            {withLlm(make("gemma-4-e2b-base-q4km", "Gemma 4 E2B Base (Autocomplete)", C::llm, false, true, 3427861984,
                          QStringLiteral("Plain completion model used only for inline autocomplete. Continues your text instead of chatting.")),
                     "gemma-4-E2B.Q4_K_M.gguf", 8, std::nullopt, 2048),
             {QStringLiteral("gemma-4-E2B-GGUF"), {"gemma-4-E2B.Q4_K_M.gguf"}, {}, Owner::ggufPublisher, {}}},
        };
    });
    return list;
}

const SettingsStore& store(const SettingsStore* settings)
{
    return settings ? *settings : SettingsStore::shared();
}

QString trimmedBase(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// A repository path or file list from the overrides setting must stay a plain relative path:
// no scheme, no "..", no leading "/", so a setting can never point a file outside its folder.
bool safeRelative(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')) || path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

ModelDefinition resolve(const Fixed& fixed, const SettingsStore& settings)
{
    ModelDefinition d = fixed.entry;
    const QString hub = ModelDefinition::hubBase(&settings);
    QString repository = fixed.source.linuxRepository;
    QStringList files = fixed.source.files;
    const QString ggufOwner = settings.value(Settings::ggufCommunityPublisher);
    if (fixed.source.pageOwner == Owner::ggufPublisher && !repository.isEmpty())
        repository = ggufOwner.trimmed() + QLatin1Char('/') + repository;

    const QJsonObject overrides = settings.value(Settings::modelRepositoryOverrides);
    const QJsonValue o = overrides.value(d.id);
    QString overrideRepo;
    QStringList overrideFiles;
    if (o.isString()) {
        overrideRepo = o.toString().trimmed();
    } else if (o.isObject()) {
        overrideRepo = o.toObject().value(QStringLiteral("repository")).toString().trimmed();
        for (const QJsonValue& f : o.toObject().value(QStringLiteral("files")).toArray())
            if (f.isString())
                overrideFiles << f.toString();
    }
    if (!overrideRepo.isEmpty() && safeRelative(overrideRepo)) {
        bool filesOk = true;
        for (const QString& f : overrideFiles)
            filesOk = filesOk && safeRelative(f);
        if (filesOk) {
            repository = overrideRepo;
            if (!overrideFiles.isEmpty())
                files = overrideFiles;
            else if (files.isEmpty())
                files = fixed.source.filesWhenSet;
        }
    }

    if (!repository.isEmpty() && !files.isEmpty()) {
        d.huggingFaceURL = hub + QLatin1Char('/') + repository;
        d.downloadURL = hub + QLatin1Char('/') + repository + QStringLiteral("/resolve/main/");
        d.requiredFiles = files;
    } else {
        QString page = fixed.source.pageRepository;
        if (fixed.source.pageOwner == Owner::speechToolkitPublisher)
            page = settings.value(Settings::speechToolkitPublisher).trimmed()
                + QLatin1Char('/') + page;
        d.huggingFaceURL = hub + QLatin1Char('/') + (repository.isEmpty() ? page : repository);
        d.downloadURL.clear();
        d.requiredFiles.clear();
    }
    return d;
}

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

} // namespace

// ---- serialised form -------------------------------------------------------------------------

QJsonObject ModelDefinition::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("description"), description);
    o.insert(QStringLiteral("size"), size);
    o.insert(QStringLiteral("downloadURL"), downloadURL);
    o.insert(QStringLiteral("huggingFaceURL"), huggingFaceURL);
    o.insert(QStringLiteral("category"), ModelCategoryInfo::rawValue(category));
    o.insert(QStringLiteral("isDefault"), isDefault);
    o.insert(QStringLiteral("requiredFiles"), stringArray(requiredFiles));
    o.insert(QStringLiteral("dependencies"), stringArray(dependencies));
    o.insert(QStringLiteral("isHidden"), isHidden);
    if (mlxModelId)
        o.insert(QStringLiteral("mlxModelId"), *mlxModelId);
    if (ggufFilename)
        o.insert(QStringLiteral("ggufFilename"), *ggufFilename);
    if (minRAMGB)
        o.insert(QStringLiteral("minRAMGB"), *minRAMGB);
    if (qualityRating)
        o.insert(QStringLiteral("qualityRating"), ModelQualityInfo::rawValue(*qualityRating));
    if (license)
        o.insert(QStringLiteral("license"), *license);
    if (contextWindow)
        o.insert(QStringLiteral("contextWindow"), *contextWindow);
    return o;
}

QString ModelDefinition::decodeErrorDescription(DecodeError error)
{
    switch (error) {
    case DecodeError::missingKey: return QStringLiteral("A required key of the model definition is missing.");
    case DecodeError::wrongType: return QStringLiteral("A key of the model definition has the wrong type.");
    case DecodeError::badRawValue: return QStringLiteral("The model definition names an unknown category or quality.");
    }
    return {};
}

std::expected<ModelDefinition, ModelDefinition::DecodeError> ModelDefinition::fromJson(const QJsonObject& o)
{
    using E = DecodeError;
    ModelDefinition d;
    auto need = [&](const char* key) -> std::expected<QJsonValue, E> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return std::unexpected(E::missingKey);
        return v;
    };
    auto needString = [&](const char* key, QString& out) -> std::optional<E> {
        auto v = need(key);
        if (!v)
            return v.error();
        if (!v->isString())
            return E::wrongType;
        out = v->toString();
        return std::nullopt;
    };
    auto needBool = [&](const char* key, bool& out) -> std::optional<E> {
        auto v = need(key);
        if (!v)
            return v.error();
        if (!v->isBool())
            return E::wrongType;
        out = v->toBool();
        return std::nullopt;
    };
    auto needList = [&](const char* key, QStringList& out) -> std::optional<E> {
        auto v = need(key);
        if (!v)
            return v.error();
        if (!v->isArray())
            return E::wrongType;
        for (const QJsonValue& item : v->toArray()) {
            if (!item.isString())
                return E::wrongType;
            out << item.toString();
        }
        return std::nullopt;
    };
    auto wholeNumber = [](const QJsonValue& v) -> std::optional<qint64> {
        if (!v.isDouble())
            return std::nullopt;
        const double x = v.toDouble();
        if (x != double(qint64(x)))
            return std::nullopt;
        return v.toInteger();
    };

    if (auto e = needString("id", d.id)) return std::unexpected(*e);
    if (auto e = needString("name", d.name)) return std::unexpected(*e);
    if (auto e = needString("description", d.description)) return std::unexpected(*e);
    {
        auto v = need("size");
        if (!v) return std::unexpected(v.error());
        auto n = wholeNumber(*v);
        if (!n) return std::unexpected(E::wrongType);
        d.size = *n;
    }
    if (auto e = needString("downloadURL", d.downloadURL)) return std::unexpected(*e);
    if (auto e = needString("huggingFaceURL", d.huggingFaceURL)) return std::unexpected(*e);
    {
        QString raw;
        if (auto e = needString("category", raw)) return std::unexpected(*e);
        auto c = ModelCategoryInfo::fromRawValue(raw);
        if (!c) return std::unexpected(E::badRawValue);
        d.category = *c;
    }
    if (auto e = needBool("isDefault", d.isDefault)) return std::unexpected(*e);
    if (auto e = needList("requiredFiles", d.requiredFiles)) return std::unexpected(*e);
    if (auto e = needList("dependencies", d.dependencies)) return std::unexpected(*e);
    if (auto e = needBool("isHidden", d.isHidden)) return std::unexpected(*e);

    auto optString = [&](const char* key, std::optional<QString>& out) -> std::optional<E> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        if (!v.isString()) return E::wrongType;
        out = v.toString();
        return std::nullopt;
    };
    auto optInt = [&](const char* key, std::optional<int>& out) -> std::optional<E> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        auto n = wholeNumber(v);
        if (!n) return E::wrongType;
        out = int(*n);
        return std::nullopt;
    };
    if (auto e = optString("mlxModelId", d.mlxModelId)) return std::unexpected(*e);
    if (auto e = optString("ggufFilename", d.ggufFilename)) return std::unexpected(*e);
    if (auto e = optInt("minRAMGB", d.minRAMGB)) return std::unexpected(*e);
    {
        const QJsonValue v = o.value(QStringLiteral("qualityRating"));
        if (!v.isUndefined() && !v.isNull()) {
            if (!v.isString()) return std::unexpected(E::wrongType);
            auto q = ModelQualityInfo::fromRawValue(v.toString());
            if (!q) return std::unexpected(E::badRawValue);
            d.qualityRating = *q;
        }
    }
    if (auto e = optString("license", d.license)) return std::unexpected(*e);
    if (auto e = optInt("contextWindow", d.contextWindow)) return std::unexpected(*e);
    return d;
}

// ---- queries -----------------------------------------------------------------------------------

QString ModelDefinition::hubBase(const SettingsStore* settings)
{
    const QString base = trimmedBase(store(settings).value(Settings::modelHubBaseURL));
    return base.isEmpty() ? QString::fromLatin1(defaultHubBase) : base;
}

QList<ModelDefinition> ModelDefinition::allModels(const SettingsStore* settings)
{
    const SettingsStore& s = store(settings);
    QList<ModelDefinition> out;
    for (const Fixed& f : fixedCatalogue())
        out << resolve(f, s);
    return out;
}

std::optional<ModelDefinition> ModelDefinition::find(const QString& id, const SettingsStore* settings)
{
    for (const Fixed& f : fixedCatalogue())
        if (f.entry.id == id)
            return resolve(f, store(settings));
    return std::nullopt;
}

QList<ModelDefinition> ModelDefinition::visibleModels(const SettingsStore* settings)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& d : allModels(settings))
        if (!d.isHidden)
            out << d;
    return out;
}

QList<ModelDefinition> ModelDefinition::models(ModelCategory category, const SettingsStore* settings)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& d : visibleModels(settings))
        if (d.category == category)
            out << d;
    return out;
}

std::optional<ModelDefinition> ModelDefinition::defaultModel(ModelCategory category, const SettingsStore* settings)
{
    for (const ModelDefinition& d : models(category, settings))
        if (d.isDefault)
            return d;
    return std::nullopt;
}

QList<ModelDefinition> ModelDefinition::defaultTTSModels(const SettingsStore* settings)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& d : models(ModelCategory::tts, settings))
        if (d.isDefault)
            out << d;
    return out;
}

QList<ModelDefinition> ModelDefinition::alternativeModels(ModelCategory category, const SettingsStore* settings)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& d : models(category, settings))
        if (!d.isDefault)
            out << d;
    return out;
}

std::pair<QList<ModelDefinition>, QList<ModelDefinition>> ModelDefinition::featuredModels(
    ModelCategory category, const QSet<QString>& downloadedIds, const std::optional<QString>& activeModelId,
    const SettingsStore* settings)
{
    QList<ModelDefinition> others = models(category, settings);
    if (category == ModelCategory::llm) {
        others.removeIf([](const ModelDefinition& d) { return !d.mlxModelId && !d.ggufFilename; });
    }
    QList<ModelDefinition> featured;
    if (others.isEmpty())
        return {featured, others};
    auto move = [&](qsizetype index) { featured << others.takeAt(index); };

    if (activeModelId) {
        for (qsizetype i = 0; i < others.size(); ++i)
            if (others[i].id == *activeModelId) {
                move(i);
                break;
            }
    }
    if (!downloadedIds.isEmpty()) {
        for (qsizetype i = 0; i < others.size() && featured.size() < 2;) {
            if (downloadedIds.contains(others[i].id))
                move(i);
            else
                ++i;
        }
    }
    if (featured.size() >= 2)
        return {featured, others};
    for (qsizetype i = 0; i < others.size(); ++i)
        if (others[i].isDefault) {
            move(i);
            break;
        }
    if (featured.size() >= 2)
        return {featured, others};
    if (!others.isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < others.size(); ++i)
            if (others[i].size < others[best].size)
                best = i;
        move(best);
    }
    if (featured.size() >= 2)
        return {featured, others};
    if (!others.isEmpty()) {
        auto rank = [](const ModelDefinition& d) { return d.qualityRating ? int(*d.qualityRating) : -1; };
        qsizetype best = 0;
        for (qsizetype i = 1; i < others.size(); ++i)
            if (rank(others[i]) > rank(others[best]))
                best = i;
        move(best);
    }
    return {featured, others};
}

std::optional<QString> ModelDefinition::contextWindowLabel() const
{
    if (!contextWindow)
        return std::nullopt;
    const int n = *contextWindow;
    if (n < 1000)
        return QStringLiteral("%1 tokens").arg(n);
    return QStringLiteral("%1K tokens").arg(n / 1000);
}
