#pragma once
// The recognition engines' link to the model memory manager: the shared Whisper, Parakeet and
// Nemotron engines register there when they are created (so idle unloading and memory pressure
// cover them), and note each recognition as a use of their model type. Main thread.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "Models/ManagedModel.h"
#include "Models/ModelMemoryManager.h"

class SpeechModelUsage {
public:
    /// Records now as the last use of `type` in the memory manager.
    static void record(ModelMemoryManager::ModelType type);
    /// The memory manager's last use of `type` (invalid when none).
    static QDateTime lastUsage(ModelMemoryManager::ModelType type);

    /// Makes a shared engine registered with the memory manager; it unregisters when destroyed.
    template <class Engine>
    static std::unique_ptr<Engine> makeRegistered(ModelMemoryManager::ModelType type)
    {
        auto engine = std::make_unique<Engine>();
        engine->registerWithMemoryManager(type);
        return engine;
    }
};

/// Base of the recognition engines: what the memory manager unloads.
class ManagedSpeechEngine : public ManagedModel {
public:
    ~ManagedSpeechEngine() override;
    void registerWithMemoryManager(ModelMemoryManager::ModelType type);

private:
    QPointer<ModelMemoryManager> m_memoryManager;
    ModelMemoryManager::ModelType m_type = ModelMemoryManager::ModelType::whisper;
};
