#include "Speech/KokoroTTSEngine.h"

#include "Base/DebugConsole.h"
#include "Base/ExceptionGuard.h"
#include "Platform/AppPaths.h"
#include "Platform/BackgroundWork.h"
#include "Platform/LogText.h"
#include "Speech/SafetensorsValidator.h"
#include "Speech/SpeechModelCompletion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {
QString category() { return QStringLiteral("Kokoro"); }

// A voice file of raw float32 rows (the export's voices/<id>.bin).
std::optional<std::vector<float>> readRawVoice(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const qsizetype row = KokoroRuntime::styleWidth * qsizetype(sizeof(float));
    if (bytes.isEmpty() || bytes.size() % row != 0)
        return std::nullopt;
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<float>(bytes.constData() + i * sizeof(float));
    return values;
}

// A safetensors voice: the array named "embedding", else the one named like the voice, else
// any float32 array.
std::optional<std::vector<float>> readSafetensorsVoice(const QString& path, const QString& voiceId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const quint64 n = qFromLittleEndian<quint64>(file.read(8).constData());
    const QJsonObject header = QJsonDocument::fromJson(file.read(qint64(n))).object();
    QString chosen;
    for (const QString& name : {QStringLiteral("embedding"), voiceId})
        if (header.value(name).isObject()) {
            chosen = name;
            break;
        }
    if (chosen.isEmpty())
        for (auto it = header.begin(); it != header.end(); ++it)
            if (it.key() != QLatin1String("__metadata__") && it.value().isObject()) {
                chosen = it.key();
                break;
            }
    const QJsonObject tensor = header.value(chosen).toObject();
    if (chosen.isEmpty() || tensor.value(QLatin1String("dtype")).toString() != QLatin1String("F32"))
        return std::nullopt;
    const QJsonArray offsets = tensor.value(QLatin1String("data_offsets")).toArray();
    const qint64 begin = qint64(offsets.at(0).toDouble()), end = qint64(offsets.at(1).toDouble());
    if (end <= begin || (end - begin) % qint64(sizeof(float)) != 0 || !file.seek(qint64(8 + n) + begin))
        return std::nullopt;
    const QByteArray bytes = file.read(end - begin);
    if (bytes.size() != end - begin)
        return std::nullopt;
    std::vector<float> values(size_t(bytes.size()) / sizeof(float));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = qFromLittleEndian<float>(bytes.constData() + i * sizeof(float));
    return values;
}

const char* const kModelFiles[] = {"onnx/model_quantized.onnx", "onnx/model.onnx", "kokoro-v1.0.onnx"};
}

// ---- loading ----------------------------------------------------------------------------------

void KokoroTTSEngine::loadModel(SpeechModels::Completion done)
{
    loadModel([done = std::move(done)](std::optional<KokoroError> failure) {
        if (done)
            done(failure ? std::optional<QString>(failure->description()) : std::nullopt);
    });
}

void KokoroTTSEngine::loadModel(std::function<void(std::optional<KokoroError>)> done)
{
    if (m_loaded) {
        debug.log(QStringLiteral("Kokoro already loaded"), DebugConsole::LogLevel::debug, category());
        QMetaObject::invokeMethod(this, [done] { if (done) done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_loadWaiters.append(std::move(done));
    if (m_loading)
        return;
    m_loading = true;
    performLoad();
}

void KokoroTTSEngine::finishLoad(const std::optional<KokoroError>& failure)
{
    m_loading = false;
    const auto waiters = std::exchange(m_loadWaiters, {});
    for (const auto& waiter : waiters)
        if (waiter)
            waiter(failure);
}

void KokoroTTSEngine::performLoad()
{
    debug.log(QStringLiteral("Loading Kokoro model..."), DebugConsole::LogLevel::info, category());
    m_loadingProgress = 0;
    const QDir folder(m_options.modelFolder);
    QString model;
    for (const char* name : kModelFiles)
        if (QFileInfo(folder.filePath(QLatin1String(name))).isFile()) {
            model = folder.filePath(QLatin1String(name));
            break;
        }
    const QString tokenizer = folder.filePath(QStringLiteral("tokenizer.json"));
    if (model.isEmpty() || !QFileInfo(tokenizer).isFile()) {
        debug.log(QStringLiteral("Kokoro model not found"), DebugConsole::LogLevel::error, category());
        QMetaObject::invokeMethod(this, [this] { finishLoad(KokoroError{KokoroError::Kind::modelNotDownloaded, {}}); }, Qt::QueuedConnection);
        return;
    }
    m_loadingProgress = 0.2;
    debug.log(QStringLiteral("Model path: ") + model, DebugConsole::LogLevel::debug, category());
    const QString voicesFolder = folder.filePath(QStringLiteral("voices"));
    const RuntimeFactory make = m_options.makeRuntime;
    struct Loaded {
        std::expected<std::shared_ptr<KokoroRuntime>, QString> runtime;
        QHash<QString, std::vector<float>> voices;
        QStringList rejected; // "<file>: <why>"
    };
    BackgroundWork::run<Loaded>(this, [make, model, tokenizer, voicesFolder] {
        Loaded loaded{make(model, tokenizer), {}, {}};
        for (const QFileInfo& entry : QDir(voicesFolder).entryInfoList(QDir::Files, QDir::Name)) {
            const QString id = entry.completeBaseName();
            std::optional<std::vector<float>> voice;
            if (entry.suffix() == QLatin1String("safetensors")) {
                // Damaged weights are found before they are read.
                if (auto valid = SafetensorsValidator::validate(entry.filePath()); !valid) {
                    loaded.rejected << entry.fileName() + QStringLiteral(": ") + valid.error().description();
                    continue;
                }
                voice = readSafetensorsVoice(entry.filePath(), id);
            } else if (entry.suffix() == QLatin1String("bin")) {
                voice = readRawVoice(entry.filePath());
            } else {
                continue;
            }
            if (voice && voice->size() >= size_t(KokoroRuntime::styleWidth))
                loaded.voices.insert(id, std::move(*voice));
            else
                loaded.rejected << entry.fileName() + QStringLiteral(": not a voice of 256-value style rows");
        }
        return loaded;
    }, [this](Loaded loaded) {
        for (const QString& why : std::as_const(loaded.rejected))
            debug.log(QStringLiteral("Skipping voice file ") + why, DebugConsole::LogLevel::warning, category());
        if (!loaded.runtime) {
            const KokoroError failure{KokoroError::Kind::modelLoadFailed, loaded.runtime.error()};
            debug.log(QStringLiteral("Failed to load Kokoro: ") + failure.description(), DebugConsole::LogLevel::error, category());
            return finishLoad(failure);
        }
        m_runtime = *loaded.runtime;
        m_loadingProgress = 0.6;
        m_voices = std::move(loaded.voices);
        debug.log(QStringLiteral("Loaded %1 voice embeddings").arg(m_voices.size()), DebugConsole::LogLevel::info, category());
        m_loadingProgress = 0.9;
        m_loaded = true;
        markUsed();
        emit isLoadedChanged();
        m_loadingProgress = 1.0;
        debug.log(QStringLiteral("Kokoro model loaded successfully"), DebugConsole::LogLevel::success, category());
        finishLoad(std::nullopt);
    });
}

void KokoroTTSEngine::unloadModel()
{
    m_runtime.reset();
    m_voices.clear();
    m_loadingProgress = 0;
    if (m_loaded) {
        m_loaded = false;
        emit isLoadedChanged();
    }
    debug.log(QStringLiteral("Kokoro model unloaded"), DebugConsole::LogLevel::info, category());
}

std::optional<std::vector<float>> KokoroTTSEngine::voiceEmbedding(const QString& voiceId) const
{
    for (const QString& key : {voiceId, voiceId + QStringLiteral(".npy"), voiceId + QStringLiteral(".safetensors")})
        if (auto it = m_voices.constFind(key); it != m_voices.constEnd())
            return *it;
    return std::nullopt;
}
