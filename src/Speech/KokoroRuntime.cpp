#include "Speech/KokoroRuntime.h"

#include "Speech/EspeakSynthesizer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

#include "Speech/OnnxRuntimeSession.h"

namespace {
constexpr size_t kMaxTokens = 510; // the model's context holds 512 with the two pads
}

struct OnnxKokoroRuntime::Impl {
    std::unique_ptr<Ort::Session> session;
    QHash<uint, int64_t> vocab; // code point -> token id
    std::string inputIds = "input_ids", style = "style", speed = "speed", output;
};

OnnxKokoroRuntime::OnnxKokoroRuntime() : d(std::make_unique<Impl>()) {}
OnnxKokoroRuntime::~OnnxKokoroRuntime() = default;

std::expected<std::unique_ptr<OnnxKokoroRuntime>, QString> OnnxKokoroRuntime::load(const QString& modelPath, const QString& tokenizerPath)
{
    if (!OnnxRuntimeSession::init())
        return std::unexpected(QStringLiteral("ONNX Runtime %1 is not available").arg(ORT_API_VERSION));
    QFile tokenizer(tokenizerPath);
    if (!tokenizer.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("tokenizer.json could not be read: ") + tokenizer.errorString());
    const QJsonObject vocab = QJsonDocument::fromJson(tokenizer.readAll()).object().value(QLatin1String("model")).toObject().value(QLatin1String("vocab")).toObject();
    if (vocab.isEmpty())
        return std::unexpected(QStringLiteral("tokenizer.json has no phoneme vocabulary"));
    std::unique_ptr<OnnxKokoroRuntime> runtime(new OnnxKokoroRuntime);
    for (auto it = vocab.begin(); it != vocab.end(); ++it) {
        const QList<uint> codes = it.key().toUcs4();
        if (codes.size() == 1 && it.value().isDouble())
            runtime->d->vocab.insert(codes.first(), int64_t(it.value().toInteger()));
    }
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(2);
        const QByteArray path = QFile::encodeName(modelPath);
        runtime->d->session = std::make_unique<Ort::Session>(OnnxRuntimeSession::env(), path.constData(), options);
        Ort::AllocatorWithDefaultOptions allocator;
        std::vector<std::string> inputs;
        for (size_t i = 0; i < runtime->d->session->GetInputCount(); ++i)
            inputs.push_back(runtime->d->session->GetInputNameAllocated(i, allocator).get());
        for (const char* wanted : {"input_ids", "style", "speed"})
            if (std::find(inputs.begin(), inputs.end(), wanted) == inputs.end())
                return std::unexpected(QStringLiteral("the model has no input named %1").arg(QLatin1String(wanted)));
        if (runtime->d->session->GetOutputCount() < 1)
            return std::unexpected(QStringLiteral("the model has no output"));
        runtime->d->output = runtime->d->session->GetOutputNameAllocated(0, allocator).get();
    } catch (const Ort::Exception& e) {
        return std::unexpected(QString::fromUtf8(e.what()));
    }
    return runtime;
}

std::vector<int64_t> OnnxKokoroRuntime::tokenize(const QString& phonemes) const
{
    std::vector<int64_t> ids;
    for (const uint code : phonemes.toUcs4()) {
        const auto it = d->vocab.constFind(code);
        if (it != d->vocab.constEnd())
            ids.push_back(*it);
        if (ids.size() == kMaxTokens)
            break;
    }
    return ids;
}

std::expected<std::vector<float>, QString> OnnxKokoroRuntime::generate(const std::vector<float>& voice, Language language, const QString& text, float speed)
{
    // espeak-ng's British voice is "en": the name "en-gb" selects no voice file here, and
    // phonemizing with it crashes inside espeak-ng.
    const auto phonemes = EspeakSynthesizer::phonemize(text, language == Language::americanEnglish ? QStringLiteral("en-us") : QStringLiteral("en"));
    if (!phonemes)
        return std::unexpected(phonemes.error());
    const std::vector<int64_t> tokens = tokenize(*phonemes);
    const size_t rows = voice.size() / styleWidth;
    if (rows == 0)
        return std::unexpected(QStringLiteral("the voice has no style vectors"));
    // The style row is picked by the number of tokens.
    const size_t row = std::min(tokens.size(), rows - 1);
    std::vector<float> style(voice.begin() + std::ptrdiff_t(row * styleWidth), voice.begin() + std::ptrdiff_t((row + 1) * styleWidth));
    std::vector<int64_t> ids;
    ids.reserve(tokens.size() + 2);
    ids.push_back(0);
    ids.insert(ids.end(), tokens.begin(), tokens.end());
    ids.push_back(0);
    std::vector<float> speedValue{speed};
    try {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<int64_t, 2> idShape{1, int64_t(ids.size())};
        const std::array<int64_t, 2> styleShape{1, styleWidth};
        const std::array<int64_t, 1> speedShape{1};
        std::array<Ort::Value, 3> inputs{
            Ort::Value::CreateTensor<int64_t>(mem, ids.data(), ids.size(), idShape.data(), idShape.size()),
            Ort::Value::CreateTensor<float>(mem, style.data(), style.size(), styleShape.data(), styleShape.size()),
            Ort::Value::CreateTensor<float>(mem, speedValue.data(), 1, speedShape.data(), speedShape.size())};
        const std::array<const char*, 3> names{d->inputIds.c_str(), d->style.c_str(), d->speed.c_str()};
        const char* outputName = d->output.c_str();
        auto outputs = d->session->Run(Ort::RunOptions{nullptr}, names.data(), inputs.data(), inputs.size(), &outputName, 1);
        const auto info = outputs[0].GetTensorTypeAndShapeInfo();
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
            return std::unexpected(QStringLiteral("the model's audio is not float"));
        const float* data = outputs[0].GetTensorData<float>();
        return std::vector<float>(data, data + info.GetElementCount());
    } catch (const Ort::Exception& e) {
        return std::unexpected(QString::fromUtf8(e.what()));
    }
}
