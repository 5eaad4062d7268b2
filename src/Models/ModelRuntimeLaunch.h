#pragma once
// What the launch sequence does for the local model runtimes, in one call: the shared GGUF model
// cache learns the catalogue and the models folder of the model store, and the memory manager
// is created so that idle unloading (every 60 s) and the memory-pressure watch run from the
// start. Main thread; call once, after the settings and the model store exist.

#include "Models/LlamaContainerCache.h"

#include <optional>

class ModelManager;
class SettingsStore;

class ModelRuntimeLaunch {
public:
    /// The catalogue is read through the shared settings at each lookup (its sources are settings).
    static void start(ModelManager& models);
    /// The catalogue entry as the GGUF model cache needs it (none for an unknown id).
    static std::optional<LlamaContainerCache::CatalogueEntry> catalogueEntry(const QString& modelId,
                                                                             const SettingsStore* settings = nullptr);
};
