#include "Dictation/NemotronTransducer.h"

#include "Speech/Fft.h"
#include "Platform/LazyLibrary.h"
#include "Platform/UsableCores.h"

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_onnxruntime);
#include "Speech/OnnxRuntimeSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <mutex>
#include <optional>

#include "Dictation/SpeechAudio.h"

#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>

namespace {

constexpr int kRate = 16000;
constexpr int kMels = 128;
constexpr int kFft = 512;
constexpr int kWin = 400;
constexpr int kHop = 160;
constexpr int kPreCacheFrames = 9;
constexpr int kMaxSymbols = 10;
constexpr float kPreEmphasis = 0.97f;
const float kLogGuard = std::pow(2.0f, -24.0f);

bool initOrt(QString& error)
{
    if (auto loaded = LazyLibrary::load(QUORVEL_LAZY_SONAME(quorvel_lazy_onnxruntime)); !loaded) {
        error = loaded.error();
        return false;
    }
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
        if (api) {
            Ort::InitApi(api);
            ok = true;
        }
    });
    if (!ok)
        error = QStringLiteral("ONNX Runtime %1 is not available").arg(ORT_API_VERSION);
    return ok;
}

Ort::Env& env()
{
    static Ort::Env e = [] {
        OnnxRuntimeSession::preventUsageFiles();
        return Ort::Env(ORT_LOGGING_LEVEL_ERROR, "quorvel-nemotron");
    }();
    return e;
}

// Slaney-style mel scale and filters (area-normalised), 0 to 8 kHz.
double hzToMel(double hz)
{
    const double fSp = 200.0 / 3.0, minLogHz = 1000.0, minLogMel = minLogHz / fSp, logStep = std::log(6.4) / 27.0;
    return hz < minLogHz ? hz / fSp : minLogMel + std::log(hz / minLogHz) / logStep;
}
double melToHz(double mel)
{
    const double fSp = 200.0 / 3.0, minLogHz = 1000.0, minLogMel = minLogHz / fSp, logStep = std::log(6.4) / 27.0;
    return mel < minLogMel ? mel * fSp : minLogHz * std::exp(logStep * (mel - minLogMel));
}

std::vector<float> melFilters()
{
    const int bins = kFft / 2 + 1;
    std::vector<float> f(size_t(kMels) * bins, 0.0f);
    std::vector<double> pts(kMels + 2);
    const double lo = hzToMel(0), hi = hzToMel(kRate / 2.0);
    for (int i = 0; i < kMels + 2; ++i)
        pts[size_t(i)] = melToHz(lo + (hi - lo) * i / (kMels + 1));
    for (int m = 0; m < kMels; ++m) {
        const double l = pts[size_t(m)], c = pts[size_t(m) + 1], r = pts[size_t(m) + 2];
        const double norm = 2.0 / (r - l);
        for (int k = 0; k < bins; ++k) {
            const double hz = double(k) * kRate / kFft;
            const double w = std::max(0.0, std::min((hz - l) / (c - l), (r - hz) / (r - c)));
            f[size_t(m) * bins + size_t(k)] = float(w * norm);
        }
    }
    return f;
}

std::vector<int64_t> concreteShape(std::vector<int64_t> shape)
{
    for (auto& d : shape)
        if (d <= 0)
            d = 1;
    return shape;
}

int64_t product(const std::vector<int64_t>& s)
{
    int64_t p = 1;
    for (auto d : s)
        p *= d;
    return p;
}

}

struct NemotronTransducer::Impl {
    std::unique_ptr<Ort::Session> encoder;
    std::unique_ptr<Ort::Session> decoder;
    std::unique_ptr<Ort::Session> joint;
    QStringList tokens;
    int blank = 0;
    std::vector<float> filters = melFilters();
    std::vector<float> window;

    // Shapes and types read from the models.
    std::vector<int64_t> cacheChannelShape, cacheTimeShape, stateShape1, stateShape2;
    ONNXTensorElementDataType targetType = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    ONNXTensorElementDataType targetLengthType = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    ONNXTensorElementDataType cacheLenType = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
    ONNXTensorElementDataType lengthType = ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;

    // Streaming state.
    std::vector<float> audio;          // pre-emphasised samples not yet fully framed
    int64_t audioStart = 0;            // absolute index of audio[0]
    int64_t consumed = 0;              // samples received since reset
    float lastSample = 0;              // for pre-emphasis across calls
    int64_t nextFrame = 0;             // next mel frame to compute
    std::vector<float> pendingFrames;  // mel frames (kMels each), time-major
    std::vector<float> melCache;       // last kPreCacheFrames frames, time-major
    std::vector<float> cacheChannel, cacheTime;
    int64_t cacheLen = 0;
    std::vector<float> state1, state2;      // prediction-network state before lastToken
    std::vector<float> next1, next2;        // ... after lastToken
    std::vector<float> prediction;          // prediction-network output for lastToken
    int lastToken = 0;
    std::vector<int> emitted;
    QString lastPartial;
    std::function<void(const QString&)> partial;
    QList<int> batches;

    void resetState()
    {
        audio.clear();
        audioStart = 0;
        consumed = 0;
        lastSample = 0;
        nextFrame = 0;
        pendingFrames.clear();
        melCache.assign(size_t(kPreCacheFrames) * kMels, std::log(kLogGuard));
        cacheChannel.assign(size_t(product(concreteShape(cacheChannelShape))), 0.0f);
        cacheTime.assign(size_t(product(concreteShape(cacheTimeShape))), 0.0f);
        cacheLen = 0;
        state1.assign(size_t(product(concreteShape(stateShape1))), 0.0f);
        state2.assign(size_t(product(concreteShape(stateShape2))), 0.0f);
        prediction.clear(); // computed on first use
        lastToken = blank;
        emitted.clear();
        lastPartial.clear();
    }

    QString text() const
    {
        QString out;
        for (int id : emitted)
            if (id >= 0 && id < tokens.size())
                out += tokens[id];
        out.replace(QChar(0x2581), QLatin1Char(' '));
        return out.trimmed();
    }

    // Frames whose window lies inside the audio received (or, when flushing, inside the padding).
    void computeFrames(bool flushing)
    {
        const int bins = kFft / 2 + 1;
        std::vector<std::complex<float>> buf(kFft);
        std::vector<float> power(static_cast<size_t>(bins));
        while (true) {
            const int64_t centre = nextFrame * kHop;
            const int64_t from = centre - kFft / 2, to = centre + kFft / 2;
            if (!flushing && to > consumed)
                break;
            if (flushing && centre >= consumed + kHop)
                break;
            for (int i = 0; i < kFft; ++i) {
                const int64_t at = from + i;
                const int w = i - (kFft - kWin) / 2;
                float s = 0;
                if (w >= 0 && w < kWin && at >= 0 && at < consumed && at >= audioStart)
                    s = audio[size_t(at - audioStart)] * window[size_t(w)];
                buf[size_t(i)] = {s, 0};
            }
            Fft::transform(buf);
            for (int k = 0; k < bins; ++k)
                power[size_t(k)] = std::norm(buf[size_t(k)]);
            for (int m = 0; m < kMels; ++m) {
                float e = 0;
                const float* f = &filters[size_t(m) * bins];
                for (int k = 0; k < bins; ++k)
                    e += f[k] * power[size_t(k)];
                pendingFrames.push_back(std::log(e + kLogGuard));
            }
            ++nextFrame;
        }
        // Drop audio no later frame needs.
        const int64_t keepFrom = nextFrame * kHop - kFft / 2;
        if (keepFrom > audioStart) {
            const int64_t drop = std::min<int64_t>(keepFrom - audioStart, int64_t(audio.size()));
            audio.erase(audio.begin(), audio.begin() + drop);
            audioStart += drop;
        }
    }

    template <class T>
    static Ort::Value scalarTensor(std::vector<T>& store, T v, const std::vector<int64_t>& shape)
    {
        store.assign(size_t(product(shape)), v);
        return Ort::Value::CreateTensor<T>(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault), store.data(),
                                           store.size(), shape.data(), shape.size());
    }

    Ort::Value intTensor(ONNXTensorElementDataType type, std::vector<int32_t>& s32, std::vector<int64_t>& s64, int64_t v,
                         const std::vector<int64_t>& shape)
    {
        if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64)
            return scalarTensor<int64_t>(s64, v, shape);
        return scalarTensor<int32_t>(s32, int32_t(v), shape);
    }

    std::expected<void, QString> runChunk(int frames)
    {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const int total = kPreCacheFrames + frames;
        // audio_signal [1, 128, T] (mel-major)
        std::vector<float> signal(size_t(kMels) * size_t(total));
        for (int t = 0; t < total; ++t)
            for (int m = 0; m < kMels; ++m)
                signal[size_t(m) * total + size_t(t)] = t < kPreCacheFrames ? melCache[size_t(t) * kMels + size_t(m)]
                                                                           : pendingFrames[size_t(t - kPreCacheFrames) * kMels + size_t(m)];
        std::vector<int64_t> sigShape{1, kMels, total};
        std::vector<int32_t> l32, c32;
        std::vector<int64_t> l64, c64;
        std::vector<Ort::Value> in;
        in.push_back(Ort::Value::CreateTensor<float>(mem, signal.data(), signal.size(), sigShape.data(), sigShape.size()));
        in.push_back(intTensor(lengthType, l32, l64, total, {1}));
        const auto ccShape = concreteShape(cacheChannelShape), ctShape = concreteShape(cacheTimeShape);
        in.push_back(Ort::Value::CreateTensor<float>(mem, cacheChannel.data(), cacheChannel.size(), ccShape.data(), ccShape.size()));
        in.push_back(Ort::Value::CreateTensor<float>(mem, cacheTime.data(), cacheTime.size(), ctShape.data(), ctShape.size()));
        in.push_back(intTensor(cacheLenType, c32, c64, cacheLen, {1}));
        const char* inNames[] = {"audio_signal", "length", "cache_last_channel", "cache_last_time", "cache_last_channel_len"};
        const char* outNames[] = {"outputs", "encoded_lengths", "cache_last_channel_next", "cache_last_time_next",
                                  "cache_last_channel_next_len"};
        std::vector<Ort::Value> out;
        try {
            out = encoder->Run(Ort::RunOptions{nullptr}, inNames, in.data(), in.size(), outNames, 5);
        } catch (const Ort::Exception& e) {
            return std::unexpected(QStringLiteral("encoder: %1").arg(QString::fromUtf8(e.what())));
        }
        // Keep the caches for the next chunk.
        const float* cc = out[2].GetTensorData<float>();
        std::copy(cc, cc + cacheChannel.size(), cacheChannel.begin());
        const float* ct = out[3].GetTensorData<float>();
        std::copy(ct, ct + cacheTime.size(), cacheTime.begin());
        cacheLen = out[4].GetTensorTypeAndShapeInfo().GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64
                       ? out[4].GetTensorData<int64_t>()[0]
                       : out[4].GetTensorData<int32_t>()[0];
        // The mel cache: the last frames of this chunk's input.
        for (int t = 0; t < kPreCacheFrames; ++t)
            for (int m = 0; m < kMels; ++m)
                melCache[size_t(t) * kMels + size_t(m)] = signal[size_t(m) * total + size_t(total - kPreCacheFrames + t)];
        pendingFrames.erase(pendingFrames.begin(), pendingFrames.begin() + ptrdiff_t(frames) * kMels);

        const auto encShape = out[0].GetTensorTypeAndShapeInfo().GetShape(); // [1, D, T']
        if (encShape.size() != 3)
            return std::unexpected(QStringLiteral("encoder output has %1 dimensions, expected 3").arg(encShape.size()));
        const int64_t dim = encShape[1];
        int64_t steps = encShape[2];
        const auto lenInfo = out[1].GetTensorTypeAndShapeInfo();
        const int64_t valid = lenInfo.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 ? out[1].GetTensorData<int64_t>()[0]
                                                                                                : out[1].GetTensorData<int32_t>()[0];
        steps = std::clamp<int64_t>(valid, 0, steps);
        const float* enc = out[0].GetTensorData<float>();
        std::vector<float> frame(static_cast<size_t>(dim));
        for (int64_t t = 0; t < steps; ++t) {
            for (int64_t k = 0; k < dim; ++k)
                frame[size_t(k)] = enc[k * encShape[2] + t];
            if (auto r = decodeStep(frame); !r)
                return r;
        }
        return {};
    }

    // The prediction network on `lastToken` from state1/state2: fills prediction and next1/next2.
    std::expected<void, QString> predict()
    {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const auto s1Shape = concreteShape(stateShape1), s2Shape = concreteShape(stateShape2);
        std::vector<int32_t> t32, tl32;
        std::vector<int64_t> t64, tl64;
        std::vector<Ort::Value> in;
        in.push_back(intTensor(targetType, t32, t64, lastToken, {1, 1}));
        in.push_back(intTensor(targetLengthType, tl32, tl64, 1, {1}));
        in.push_back(Ort::Value::CreateTensor<float>(mem, state1.data(), state1.size(), s1Shape.data(), s1Shape.size()));
        in.push_back(Ort::Value::CreateTensor<float>(mem, state2.data(), state2.size(), s2Shape.data(), s2Shape.size()));
        const char* inNames[] = {"targets", "target_length", "input_states_1", "input_states_2"};
        const char* outNames[] = {"outputs", "output_states_1", "output_states_2"};
        std::vector<Ort::Value> out;
        try {
            out = decoder->Run(Ort::RunOptions{nullptr}, inNames, in.data(), in.size(), outNames, 3);
        } catch (const Ort::Exception& e) {
            return std::unexpected(QStringLiteral("decoder: %1").arg(QString::fromUtf8(e.what())));
        }
        const float* g = out[0].GetTensorData<float>(); // [1, H, 1]
        prediction.assign(g, g + out[0].GetTensorTypeAndShapeInfo().GetElementCount());
        const float* o1 = out[1].GetTensorData<float>();
        next1.assign(o1, o1 + state1.size());
        const float* o2 = out[2].GetTensorData<float>();
        next2.assign(o2, o2 + state2.size());
        return {};
    }

    // Greedy decoding of one encoder frame: at most kMaxSymbols tokens until the blank wins.
    std::expected<void, QString> decodeStep(std::vector<float>& frame)
    {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        for (int symbols = 0; symbols < kMaxSymbols; ++symbols) {
            if (prediction.empty())
                if (auto r = predict(); !r)
                    return r;
            std::vector<int64_t> fShape{1, int64_t(frame.size()), 1};
            std::vector<int64_t> gShape{1, int64_t(prediction.size()), 1};
            std::vector<Ort::Value> in;
            in.push_back(Ort::Value::CreateTensor<float>(mem, frame.data(), frame.size(), fShape.data(), fShape.size()));
            in.push_back(Ort::Value::CreateTensor<float>(mem, prediction.data(), prediction.size(), gShape.data(), gShape.size()));
            const char* inNames[] = {"encoder_outputs", "decoder_outputs"};
            const char* outNames[] = {"outputs"};
            std::vector<Ort::Value> out;
            try {
                out = joint->Run(Ort::RunOptions{nullptr}, inNames, in.data(), in.size(), outNames, 1);
            } catch (const Ort::Exception& e) {
                return std::unexpected(QStringLiteral("joint: %1").arg(QString::fromUtf8(e.what())));
            }
            const auto info = out[0].GetTensorTypeAndShapeInfo();
            const int64_t n = int64_t(info.GetElementCount());
            const int64_t vocab = info.GetShape().empty() ? n : info.GetShape().back();
            if (vocab <= blank)
                return std::unexpected(QStringLiteral("joint: %1 outputs, the blank is %2").arg(vocab).arg(blank));
            const float* logits = out[0].GetTensorData<float>() + (n - vocab);
            const int best = int(std::max_element(logits, logits + blank + 1) - logits);
            if (best == blank)
                return {};
            emitted.push_back(best);
            lastToken = best;
            state1.swap(next1);
            state2.swap(next2);
            prediction.clear();
        }
        return {};
    }

    std::expected<void, QString> runReadyChunks(int chunkFrames, bool flushing)
    {
        while (int(pendingFrames.size() / kMels) >= chunkFrames || (flushing && !pendingFrames.empty())) {
            if (flushing && int(pendingFrames.size() / kMels) < chunkFrames)
                pendingFrames.resize(size_t(chunkFrames) * kMels, std::log(kLogGuard)); // silence to a full chunk
            if (auto r = runChunk(chunkFrames); !r)
                return r;
            const QString now = text();
            if (now != lastPartial) {
                lastPartial = now;
                if (partial)
                    partial(now);
            }
        }
        return {};
    }
};

NemotronTransducer::NemotronTransducer() : d(std::make_unique<Impl>()) {}
NemotronTransducer::~NemotronTransducer() = default;

namespace {
const char* const kGraphs[] = {"encoder.onnx", "decoder.onnx", "joint.onnx"};
constexpr const char* kVocab = "vocab.txt";

// SentencePiece pieces, one a line ("piece", "piece<TAB>score" or "piece id").
QStringList readVocabulary(QFile& file)
{
    QStringList tokens;
    QTextStream ts(&file);
    while (!ts.atEnd()) {
        QString line = ts.readLine();
        if (line.isEmpty())
            continue;
        if (const int tab = line.indexOf(u'\t'); tab > 0)
            line.truncate(tab);
        const int space = line.lastIndexOf(u' ');
        bool numbered = false;
        const int id = space > 0 ? line.mid(space + 1).toInt(&numbered) : 0;
        if (numbered && id >= 0 && id < 1000000) {
            while (tokens.size() <= id)
                tokens << QString();
            tokens[id] = line.left(space);
        } else {
            tokens << line;
        }
    }
    return tokens;
}

// Calls `visit(name, tensor info)` for each input of a graph.
template <class Visit>
void forEachInput(Ort::Session& session, Visit visit)
{
    Ort::AllocatorWithDefaultOptions alloc;
    for (size_t i = 0; i < session.GetInputCount(); ++i) {
        const std::string name = session.GetInputNameAllocated(i, alloc).get();
        const Ort::TypeInfo typeInfo = session.GetInputTypeInfo(i); // owns what the info views
        visit(name, typeInfo.GetTensorTypeAndShapeInfo());
    }
}

bool isBlankPiece(const QString& piece)
{
    return piece == u"<blk>" || piece == u"<blank>" || piece == u"<b>";
}
}

bool NemotronTransducer::looksComplete(const QString& folder)
{
    const QDir dir(folder);
    for (const char* graph : kGraphs)
        if (!QFileInfo(dir.filePath(QLatin1String(graph))).isFile())
            return false;
    return QFileInfo(dir.filePath(QLatin1String(kVocab))).isFile();
}

std::expected<std::shared_ptr<NemotronTransducer>, QString> NemotronTransducer::load(const QString& folder, const Config& config)
{
    QString error;
    if (!initOrt(error))
        return std::unexpected(error);
    const QDir dir(folder);
    for (const char* graph : kGraphs)
        if (!QFileInfo(dir.filePath(QLatin1String(graph))).isFile())
            return std::unexpected(QStringLiteral("unable to load the model: %1 is missing in %2").arg(QLatin1String(graph), folder));

    std::shared_ptr<NemotronTransducer> t(new NemotronTransducer);
    Impl& m = *t->d;
    QFile tf(dir.filePath(QLatin1String(kVocab)));
    if (!tf.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("unable to load the model: %1 is missing in %2").arg(QLatin1String(kVocab), folder));
    m.tokens = readVocabulary(tf);
    if (m.tokens.size() < 2)
        return std::unexpected(QStringLiteral("unable to load the model: the token list is empty"));

    try {
        Ort::SessionOptions options;
        // Always a count: left to choose, ONNX Runtime sizes its pool by the machine's cores and
        // pins each thread to one of them, outside the cores the process was given.
        options.SetIntraOpNumThreads(config.threads > 0 ? config.threads : usableCores());
        options.SetGraphOptimizationLevel(config.basicOptimizationOnly ? GraphOptimizationLevel::ORT_ENABLE_BASIC
                                                                       : GraphOptimizationLevel::ORT_ENABLE_ALL);
        m.encoder = std::make_unique<Ort::Session>(env(), dir.filePath("encoder.onnx").toLocal8Bit().constData(), options);
        m.decoder = std::make_unique<Ort::Session>(env(), dir.filePath("decoder.onnx").toLocal8Bit().constData(), options);
        m.joint = std::make_unique<Ort::Session>(env(), dir.filePath("joint.onnx").toLocal8Bit().constData(), options);

        Ort::AllocatorWithDefaultOptions alloc;
        std::optional<QString> refused;
        forEachInput(*m.encoder, [&](const std::string& name, const Ort::ConstTensorTypeAndShapeInfo& info) {
            if (name == "cache_last_channel")
                m.cacheChannelShape = info.GetShape();
            else if (name == "cache_last_time")
                m.cacheTimeShape = info.GetShape();
            else if (name == "cache_last_channel_len")
                m.cacheLenType = info.GetElementType();
            else if (name == "length")
                m.lengthType = info.GetElementType();
            else if (name == "audio_signal") {
                const auto shape = info.GetShape();
                if (shape.size() == 3 && shape[2] > kPreCacheFrames)
                    t->m_chunkSamples = int(shape[2] - kPreCacheFrames) * kHop;
                if (shape.size() == 3 && shape[1] > 0 && shape[1] != kMels)
                    refused = QStringLiteral("unable to load the model: it expects %1 mel bins").arg(shape[1]);
            }
        });
        if (refused)
            return std::unexpected(*refused);
        forEachInput(*m.decoder, [&](const std::string& name, const Ort::ConstTensorTypeAndShapeInfo& info) {
            if (name == "targets")
                m.targetType = info.GetElementType();
            else if (name == "target_length")
                m.targetLengthType = info.GetElementType();
            else if (name == "input_states_1")
                m.stateShape1 = info.GetShape();
            else if (name == "input_states_2")
                m.stateShape2 = info.GetShape();
        });
        if (m.cacheChannelShape.empty() || m.cacheTimeShape.empty() || m.stateShape1.empty() || m.stateShape2.empty())
            return std::unexpected(QStringLiteral("unable to load the model: the graphs lack the streaming cache or decoder state inputs"));
        QStringList jointInputs;
        forEachInput(*m.joint, [&](const std::string& name, const auto&) { jointInputs << QString::fromStdString(name); });
        if (!jointInputs.contains(u"encoder_outputs") || !jointInputs.contains(u"decoder_outputs"))
            return std::unexpected(QStringLiteral("unable to load the model: joint.onnx takes %1, not encoder_outputs and decoder_outputs")
                                       .arg(jointInputs.join(QStringLiteral(", "))));
        // The blank is the joint's last output; a list without it gets it appended.
        const Ort::TypeInfo jointOut = m.joint->GetOutputTypeInfo(0);
        const auto jointShape = jointOut.GetTensorTypeAndShapeInfo().GetShape();
        const int64_t outputs = jointShape.empty() ? -1 : jointShape.back();
        if (outputs > 1)
            m.blank = int(outputs - 1);
        else
            m.blank = isBlankPiece(m.tokens.last()) ? int(m.tokens.size()) - 1 : int(m.tokens.size());
        if (m.blank > m.tokens.size() + 32) // a different model's vocabulary
            return std::unexpected(QStringLiteral("unable to load the model: %1 has %2 pieces, the joint %3 outputs")
                                       .arg(QLatin1String(kVocab)).arg(m.tokens.size()).arg(outputs));
        while (m.tokens.size() <= m.blank)
            m.tokens << QString();
        m.tokens[m.blank] = QString();
        const auto meta = m.encoder->GetModelMetadata();
        if (auto chunk = meta.LookupCustomMetadataMapAllocated("chunk_samples", alloc)) {
            const int samples = QString::fromUtf8(chunk.get()).toInt();
            if (samples >= kHop)
                t->m_chunkSamples = samples - samples % kHop;
        }
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("unable to load the model: %1").arg(QString::fromUtf8(e.what())));
    }
    m.window.resize(kWin);
    for (int i = 0; i < kWin; ++i)
        m.window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kWin)); // periodic Hann
    m.resetState();
    return t;
}

void NemotronTransducer::reset()
{
    std::lock_guard l(m_lock);
    d->resetState();
}

void NemotronTransducer::setPartialCallback(std::function<void(const QString&)> callback)
{
    std::lock_guard l(m_lock);
    d->partial = std::move(callback);
}

QList<int> NemotronTransducer::processedBatchSizes() const
{
    std::lock_guard l(m_lock);
    return d->batches;
}

std::expected<void, QString> NemotronTransducer::process(const std::vector<float>& input, double sampleRate)
{
    std::lock_guard l(m_lock);
    d->batches << int(input.size());
    const std::vector<float> samples = std::lround(sampleRate) == kRate ? input : SpeechAudio::resampleLinear(input, sampleRate);
    for (float s : samples) {
        d->audio.push_back(s - kPreEmphasis * d->lastSample);
        d->lastSample = s;
    }
    d->consumed += int64_t(samples.size());
    d->computeFrames(false);
    return d->runReadyChunks(m_chunkSamples / kHop, false);
}

std::expected<QString, QString> NemotronTransducer::finish()
{
    std::lock_guard l(m_lock);
    d->computeFrames(true);
    if (auto r = d->runReadyChunks(m_chunkSamples / kHop, true); !r)
        return std::unexpected(r.error());
    return d->text();
}
