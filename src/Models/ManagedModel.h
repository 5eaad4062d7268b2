#pragma once
// What the model memory manager needs of an engine that holds a model in memory (a speech
// recogniser, the diarization engine, a voice engine). An engine registers itself with
// `ModelMemoryManager::shared().registerEngine(type, this)` when it is created, unregisters in
// its destructor, and calls `ModelMemoryManager::shared().markUsed(type)` each time it runs its
// model (all on the main thread). The manager then unloads it when it has been idle too long or
// the system runs short of memory.

class ManagedModel {
public:
    virtual ~ManagedModel() = default;
    /// Whether the engine's model is in memory now.
    virtual bool isLoaded() const = 0;
    /// Whether the engine is producing output right now (only voice engines report this; the
    /// manager never unloads a generating Kokoro or Qwen3 engine).
    virtual bool isGenerating() const { return false; }
    /// Frees the model; afterwards isLoaded() is false. The engine loads it again on next use.
    virtual void unloadModel() = 0;
};
