#include "Dictation/NemotronSTTEngine.h"

#include <QFileInfo>
#include <QPointer>
#include <cmath>

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SpeechWork.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/LogText.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "Models/SettingsTable.h"
#include "Platform/SharedRegistry.h"

using Level = DebugConsole::LogLevel;

namespace {
void nlog(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Nemotron"));
}

NemotronSTTEngine::NemotronError nerror(NemotronSTTEngine::NemotronError::Kind kind, const QString& message = {})
{
    return {kind, message};
}

std::expected<std::shared_ptr<NemotronTransducer>, NemotronSTTEngine::NemotronError>
defaultFactory(NemotronSTTEngine::ChunkSize variant, std::optional<NemotronTransducer::Config> config, const NemotronSTTEngine::Progress& progress)
{
    using Kind = NemotronSTTEngine::NemotronError::Kind;
    const QString id = NemotronSTTEngine::rawValue(variant);
    QString folder = SpeechToolkitModels::existingFolder(id);
    if (folder.isEmpty() || !NemotronTransducer::looksComplete(folder)) {
        // The download's own words (the hub not found or refusing, no network) say what to do.
        auto fetched = SpeechToolkitModels::fetch(id, progress);
        if (!fetched)
            return std::unexpected(nerror(Kind::downloadFailed, fetched.error()));
        folder = *fetched;
    }
    auto loaded = NemotronTransducer::load(folder, config.value_or(NemotronTransducer::Config{0, false}));
    if (!loaded)
        return std::unexpected(nerror(Kind::initializationFailed, loaded.error()));
    return *loaded;
}
}

struct NemotronSTTEngine::StreamSession {
    std::mutex lock;
    std::vector<float> pending;
    bool open = true;
    size_t threshold = 1;
    double rate = 16000;
    std::shared_ptr<NemotronTransducer> manager;
    NemotronSTTEngine* engine = nullptr;

    void push(std::vector<float> samples)
    {
        std::vector<float> batch;
        {
            std::lock_guard l(lock);
            if (!open)
                return;
            pending.insert(pending.end(), samples.begin(), samples.end());
            if (pending.size() < threshold)
                return;
            batch.swap(pending);
        }
        engine->serial([manager = manager, batch = std::move(batch), rate = rate] { processBatch(manager, batch, rate); });
    }

    static void processBatch(const std::shared_ptr<NemotronTransducer>& manager, const std::vector<float>& batch, double rate)
    {
        if (batch.empty() || !manager)
            return;
        if (auto r = manager->process(batch, rate); !r)
            nlog(QStringLiteral("Nemotron streaming process failed: ") + r.error(), Level::error);
    }
};

QString NemotronSTTEngine::rawValue(ChunkSize c)
{
    switch (c) {
    case ChunkSize::ms1120: return QStringLiteral("nemotron-streaming-en-1120");
    case ChunkSize::ms560: return QStringLiteral("nemotron-streaming-en-560");
    case ChunkSize::multilingual: return QStringLiteral("nemotron-streaming-ml-2240");
    }
    return {};
}

QString NemotronSTTEngine::displayName(ChunkSize c)
{
    switch (c) {
    case ChunkSize::ms1120: return QStringLiteral("Nemotron 0.6B (Accuracy)");
    case ChunkSize::ms560: return QStringLiteral("Nemotron 0.6B (English)");
    case ChunkSize::multilingual: return QStringLiteral("Nemotron 3.5 (Multilingual)");
    }
    return {};
}

std::optional<NemotronSTTEngine::ChunkSize> NemotronSTTEngine::fromRawValue(const QString& raw)
{
    for (ChunkSize c : allCases())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

NemotronSTTEngine::NemotronSTTEngine(QObject* parent)
    : PublishedSpeechEngine(parent), m_factory(defaultFactory),
      m_selectedModel([] { return SettingsStore::shared().value(Settings::selectedSTTModelOrNone); }),
      m_unloadOthers([] {
          ParakeetSTTEngine::shared().unloadModel();
          WhisperSTTEngine::shared().unloadModel();
      })
{
    m_serial.setMaxThreadCount(1);
    m_serial.setExpiryTimeout(-1);
    nlog(QStringLiteral("NemotronSTTEngine initialized"), Level::info);
}

NemotronSTTEngine::~NemotronSTTEngine()
{
    {
        std::lock_guard l(m_streamLock);
        if (m_session) {
            std::lock_guard sl(m_session->lock);
            m_session->open = false;
        }
        m_session.reset();
    }
    m_serial.waitForDone();
}

NemotronSTTEngine& NemotronSTTEngine::shared()
{
    return SharedRegistry::get<NemotronSTTEngine>(
        [] { return SpeechModelUsage::makeRegistered<NemotronSTTEngine>(ModelMemoryManager::ModelType::nemotron); });
}

void NemotronSTTEngine::serial(std::function<void()> work)
{
    m_serial.start(std::move(work));
}

bool NemotronSTTEngine::looksLikeCorruptModelError(const QString& description)
{
    const QString lower = description.toLower();
    for (const char* phrase : {"mil network", "reading the mil", "compile", "espresso", "unable to load"})
        if (lower.contains(QLatin1String(phrase)))
            return true;
    return false;
}

QString NemotronSTTEngine::selectedLanguage() const
{
    const QString stored = SettingsStore::shared().value(Settings::selectedLanguageForRecognizer);
    static const QHash<QString, QString> table = {{"en", "en-US"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"it", "it-IT"},
                                                  {"pt", "pt-BR"}, {"de", "de-DE"}, {"zh", "zh-CN"}, {"ja", "ja-JP"}};
    return table.value(stored, QStringLiteral("auto"));
}

// ---- loading ------------------------------------------------------------------------------
void NemotronSTTEngine::loadModel(std::optional<ChunkSize> chunkSize, bool allowDownload, Progress progress,
                                  LoadCompletion completion)
{
    auto finish = [completion](Result<void> r) { if (completion) completion(std::move(r)); };
    const ChunkSize variant = chunkSize ? *chunkSize : fromRawValue(m_selectedModel()).value_or(ChunkSize::ms560);

    if (!allowDownload && !isLoaded() && !SpeechToolkitModels::exists(rawValue(variant))) {
        finish(std::unexpected(nerror(NemotronError::Kind::initializationFailed,
            QStringLiteral("\u201C") + displayName(variant)
                + QStringLiteral("\u201D isn\u2019t downloaded yet. Open Models and tap Download first."))));
        return;
    }
    if (isLoaded()) {
        if (variant == m_currentChunkSize) {
            nlog(QStringLiteral("Nemotron model already loaded"), Level::info);
            if (progress)
                progress(1.0);
            finish({});
            return;
        }
        nlog(QStringLiteral("Nemotron variant changed (%1 \u2192 %2); swapping").arg(rawValue(m_currentChunkSize), rawValue(variant)),
             Level::info);
        unloadModel();
    }
    m_currentChunkSize = variant;
    setProgress(0.1);
    setStatus(QStringLiteral("Initializing Nemotron..."));
    if (m_unloadOthers)
        m_unloadOthers();
    nlog(QStringLiteral("Loading Nemotron model (%1)...").arg(rawValue(variant)), Level::info);
    setProgress(0.2);
    setStatus(QStringLiteral("Downloading Nemotron model..."));

    QPointer<NemotronSTTEngine> self(this);
    loadWithComputeFallback(variant, progress, [self, variant, allowDownload, progress, finish](Made made) {
        if (!self)
            return;
        NemotronSTTEngine* e = self.data();
        if (made) {
            e->loadSucceeded(*made, finish);
            return;
        }
        const NemotronError failure = made.error();
        const QString description = failure.message;
        const bool corrupt = failure.kind == NemotronError::Kind::initializationFailed && looksLikeCorruptModelError(description);
        if (corrupt && allowDownload) {
            nlog(QStringLiteral("Nemotron load failed (%1) \u2014 likely a corrupt download. Clearing cache and re-downloading once...")
                     .arg(description), Level::warning);
            e->setStatus(QStringLiteral("Repairing model download\u2026"));
            e->setProgress(0.15);
            SpeechToolkitModels::remove(rawValue(variant));
            e->loadWithComputeFallback(variant, progress, [self, finish](Made again) {
                if (!self)
                    return;
                if (again) {
                    nlog(QStringLiteral("Nemotron recovered after cache repair + re-download"), Level::success);
                    self->loadSucceeded(*again, finish);
                    return;
                }
                self->setProgress(0);
                self->setStatus(QString());
                self->m_error = again.error();
                emit self->errorChanged();
                nlog(QStringLiteral("Nemotron load failed even after cache repair: ") + again.error().message, Level::error);
                finish(std::unexpected(*self->m_error));
            });
            return;
        }
        e->setProgress(0);
        e->setStatus(QString());
        e->m_error = corrupt ? nerror(NemotronError::Kind::initializationFailed,
                                      QStringLiteral("Nemotron's model files look corrupt. Open Models, delete Nemotron, then Download it again."))
                             : failure;
        emit e->errorChanged();
        nlog(QStringLiteral("Nemotron load failed: ") + description, Level::error);
        finish(std::unexpected(*e->m_error));
    });
}

void NemotronSTTEngine::loadWithComputeFallback(ChunkSize variant, Progress progress, std::function<void(Made)> done)
{
    Progress forward;
    if (progress) {
        QPointer<NemotronSTTEngine> self(this);
        forward = [self, progress](double f) { SpeechWork::post(self.data(), [progress, f] { progress(f); }); };
    }
    SpeechWork::run<Made>(this, [factory = m_factory, variant, forward]() -> Made {
        Made first = factory(variant, std::nullopt, forward);
        // A model that could not be fetched loads no better on other compute units.
        if (first || first.error().kind == NemotronError::Kind::downloadFailed)
            return first;
        nlog(QStringLiteral("Nemotron load failed on default compute units: %1. Retrying CPU+GPU...").arg(first.error().message), Level::warning);
        // The fallback: one thread and basic graph optimisation only.
        Made second = factory(variant, NemotronTransducer::Config{1, true}, forward);
        if (second)
            nlog(QStringLiteral("Nemotron loaded on CPU+GPU fallback"), Level::success);
        return second;
    }, std::move(done));
}

void NemotronSTTEngine::loadSucceeded(std::shared_ptr<NemotronTransducer> manager, const LoadCompletion& completion)
{
    m_manager = std::move(manager);
    setProgress(1.0);
    setStatus(QString());
    setLoaded(true);
    nlog(QStringLiteral("Nemotron model loaded successfully"), Level::success);
    if (completion)
        completion({});
}

void NemotronSTTEngine::unloadModel()
{
    // The transducer is freed when the last session or transcription holding it ends.
    m_manager.reset();
    setLoaded(false);
    setProgress(0);
    setStatus(QString());
    nlog(QStringLiteral("Nemotron model unloaded"), Level::info);
}

// ---- batch --------------------------------------------------------------------------------
void NemotronSTTEngine::transcribe(const QString& audioPath, std::function<void(Result<QString>)> completion)
{
    nlog(QStringLiteral("Transcribing with Nemotron: ") + LogText::path(audioPath), Level::info);
    SpeechModelUsage::record(ModelMemoryManager::ModelType::nemotron);
    QPointer<NemotronSTTEngine> self(this);
    loadModel(std::nullopt, false, {}, [self, audioPath, completion](Result<void> loaded) {
        if (!self)
            return;
        if (!loaded) {
            completion(std::unexpected(loaded.error()));
            return;
        }
        if (!self->m_manager) {
            completion(std::unexpected(nerror(NemotronError::Kind::modelNotLoaded)));
            return;
        }
        self->setTranscribing(true);
        using Outcome = std::expected<QString, QString>;
        auto manager = self->m_manager;
        auto result = std::make_shared<Outcome>();
        // On the serial worker, so it never interleaves with a streaming session's calls.
        self->serial([self, manager, audioPath, result, completion] {
            *result = [&]() -> Outcome {
                auto decoded = SpeechAudio::readFile(audioPath);
                if (!decoded)
                    return std::unexpected(NemotronError{NemotronError::Kind::audioLoadFailed, decoded.error()}.description());
                manager->reset();
                if (auto p = manager->process(decoded->samples, SpeechAudio::sampleRate); !p) {
                    manager->reset();
                    return std::unexpected(p.error());
                }
                auto text = manager->finish();
                manager->reset();
                return text;
            }();
            SpeechWork::post(self.data(), [self, result, completion] {
                self->setTranscribing(false);
                if (!*result) {
                    nlog(QStringLiteral("Nemotron transcription failed: ") + result->error(), Level::error);
                    completion(std::unexpected(nerror(NemotronError::Kind::transcriptionFailed, result->error())));
                    return;
                }
                const QString text = (*result)->trimmed();
                nlog(QStringLiteral("Nemotron transcription: %1 characters").arg(text.size()), Level::success);
                completion(text);
            });
        });
    });
}

// ---- streaming ----------------------------------------------------------------------------
int NemotronSTTEngine::batchThreshold(double sampleRate)
{
    return std::max(1, int(std::trunc(sampleRate * 0.35)));
}

void NemotronSTTEngine::closeSession(const std::shared_ptr<StreamSession>& session)
{
    std::vector<float> rest;
    {
        std::lock_guard l(session->lock);
        session->open = false;
        rest.swap(session->pending);
    }
    if (!rest.empty())
        serial([manager = session->manager, rest = std::move(rest), rate = session->rate] {
            StreamSession::processBatch(manager, rest, rate);
        });
}

void NemotronSTTEngine::stopStreamingSession()
{
    std::shared_ptr<StreamSession> session;
    {
        std::lock_guard l(m_streamLock);
        session.swap(m_session);
    }
    if (session)
        closeSession(session);
    m_onPartial = nullptr;
    if (m_isStreaming && m_manager)
        serial([manager = m_manager] { manager->reset(); });
    if (m_isStreaming)
        setStreaming(false);
}

void NemotronSTTEngine::startStreaming(std::function<void(const QString&)> onPartial, double sampleRate, LoadCompletion completion)
{
    QPointer<NemotronSTTEngine> self(this);
    loadModel(std::nullopt, false, {}, [self, onPartial, sampleRate, completion](Result<void> loaded) {
        if (!self)
            return;
        if (!loaded) {
            if (completion)
                completion(loaded);
            return;
        }
        NemotronSTTEngine* e = self.data();
        if (!e->m_manager) {
            if (completion)
                completion(std::unexpected(nerror(NemotronError::Kind::modelNotLoaded)));
            return;
        }
        e->stopStreamingSession();
        e->m_onPartial = onPartial;
        e->m_streamSampleRate = sampleRate;
        auto manager = e->m_manager;
        e->serial([manager] { manager->reset(); });
        manager->setPartialCallback([self](const QString& text) {
            SpeechWork::post(self.data(), [self, text] {
                if (self->m_onPartial)
                    self->m_onPartial(text);
                nlog(QStringLiteral("Nemotron partial: %1 characters").arg(text.size()), Level::debug);
            });
        });
        auto session = std::make_shared<StreamSession>();
        session->threshold = size_t(batchThreshold(sampleRate));
        session->rate = sampleRate;
        session->manager = manager;
        session->engine = e;
        {
            std::lock_guard l(e->m_streamLock);
            e->m_session = session;
        }
        e->setStreaming(true);
        SpeechModelUsage::record(ModelMemoryManager::ModelType::nemotron);
        nlog(QStringLiteral("Nemotron streaming session started (%1Hz, ~0.35s batches)").arg(qint64(sampleRate)), Level::info);
        if (completion)
            completion({});
    });
}

void NemotronSTTEngine::appendStreamingSamples(std::vector<float> samples)
{
    std::shared_ptr<StreamSession> session;
    {
        std::lock_guard l(m_streamLock);
        session = m_session;
    }
    if (session)
        session->push(std::move(samples));
}

void NemotronSTTEngine::finishStreaming(std::function<void(QString)> completion)
{
    if (!m_isStreaming) {
        completion(QString());
        return;
    }
    setTranscribing(true);
    std::shared_ptr<StreamSession> session;
    {
        std::lock_guard l(m_streamLock);
        session.swap(m_session);
    }
    if (session)
        closeSession(session);
    auto manager = m_manager; // none when the model was unloaded during the session
    auto text = std::make_shared<QString>();
    QPointer<NemotronSTTEngine> self(this);
    serial([self, manager, text, completion] {
        if (manager) {
            if (auto r = manager->finish())
                *text = r->trimmed();
            manager->reset();
        }
        SpeechWork::post(self.data(), [self, text, completion] {
            self->m_onPartial = nullptr;
            self->setStreaming(false);
            nlog(QStringLiteral("\u2705 Nemotron streaming finished (engine=Nemotron): %1 characters").arg(text->size()), Level::success);
            self->setTranscribing(false);
            completion(*text);
        });
    });
}

#include "moc_NemotronSTTEngine.cpp"
