#pragma once
// Frees memory held by on-device models. Once a minute it unloads engines and GGUF language
// models that have been idle too long (keeping the models the user's selections use); under
// memory pressure (the kernel's pressure-stall figures) it unloads more; when the selected
// language model changes it unloads the other GGUF models. Main thread only.
//
// Its minute sweep and pressure reads run only while there is something to watch: an engine's
// model or a language model in memory. They start when an engine is used (`markUsed`) or says
// its model loaded (its isLoadedChanged or stateChanged signal), and when the language-model
// cache loaded one (`watchLoadedModels`); a sweep that finds nothing left to watch stops them.
//
// Engines plug in through ManagedModel (Models/ManagedModel.h): `registerEngine(type, engine)`
// once, `markUsed(type)` on every run. A type without a registered engine counts as not loaded.

#include "Models/ManagedModel.h"
#include "Models/ProcessMemory.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class Clock;
class SettingsStore;
class LlamaContainerCache;

class ModelMemoryManager : public QObject {
    Q_OBJECT
public:
    enum class ModelType { whisper, diarization, parakeet, nemotron, kokoro, qwen3, voiceClone, summarizer };
    static constexpr ModelType allTypes[] = {ModelType::whisper, ModelType::diarization, ModelType::parakeet,
                                            ModelType::nemotron, ModelType::kokoro, ModelType::qwen3,
                                            ModelType::voiceClone, ModelType::summarizer};
    static QString rawValue(ModelType type);
    static std::optional<ModelType> fromRawValue(const QString& raw);

    static constexpr double idleTimeoutSeconds = 300;
    static constexpr double chatModelIdleSeconds = 180;
    static constexpr double kokoroIdleSeconds = 120;
    static constexpr double checkIntervalSeconds = 60;
    /// How often the pressure file is read.
    static constexpr int pressurePollMs = 5000;

    /// The selections the rules read, afresh at every use.
    struct Selections {
        QString selectedSTTModel, selectedTTSModel, selectedVoiceId, selectedLLMModel;
        bool autoCompleteEnabled = false;
    };

    struct Dependencies {
        Clock* clock = nullptr;                           ///< nullptr: Clock::shared()
        SettingsStore* settings = nullptr;                ///< nullptr: SettingsStore::shared()
        std::function<LlamaContainerCache&()> llamaCache; ///< empty: LlamaContainerCache::shared()
        std::function<bool(const QString& id)> isModelDownloaded; ///< empty: the GGUF file is on disk
        QString pressureFile = QStringLiteral("/proc/pressure/memory");
        std::function<void(const QString&)> print;        ///< empty: standard output
    };

    ModelMemoryManager();
    explicit ModelMemoryManager(Dependencies env, QObject* parent = nullptr);
    ~ModelMemoryManager() override;
    static ModelMemoryManager& shared();

    void registerEngine(ModelType type, ManagedModel* engine);
    void unregisterEngine(ModelType type, ManagedModel* engine);

    void markUsed(ModelType type);
    void unloadModel(ModelType type);
    void unloadIdleModels();
    void selectedLLMChanged();
    void handleMemoryPressure(bool isCritical);
    bool isPrimaryModel(ModelType type) const;
    bool isModelLoaded(ModelType type) const;
    std::optional<QDateTime> lastUsageTime(ModelType type) const;

    /// Reads the pressure file once and reacts to a rise to warning or critical.
    void checkMemoryPressure();
    /// A language model was loaded: the sweep and the pressure reads run (again).
    void watchLoadedModels();
    /// Whether the sweep and the pressure reads are running.
    bool isWatching() const;

private:
    Selections selections() const;
    QDateTime now() const;
    double idleSeconds(const QDateTime& since) const;
    bool isEngineGenerating(ModelType type) const;
    void print(const QString& message) const;
    LlamaContainerCache& llama() const;
    bool hasModelsToWatch() const;
    void setWatching(bool on);
    Q_SLOT void engineStateChanged();

    Dependencies m_env;
    Clock& m_clock;
    SettingsStore& m_settings;
    std::map<ModelType, QDateTime> m_lastUsageTime;
    std::map<ModelType, ManagedModel*> m_engines;
    quint64 m_cleanupTimer = 0;
    quint64 m_pressureTimer = 0;
    bool m_pressureReadable = false;
    ProcessMemory::Pressure m_lastPressure = ProcessMemory::Pressure::none;
    QString m_lastSelectedLLM;
    QMetaObject::Connection m_settingsConnection;
};
