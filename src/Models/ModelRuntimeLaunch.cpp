#include "Models/ModelRuntimeLaunch.h"

#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Models/ModelMemoryManager.h"


std::optional<LlamaContainerCache::CatalogueEntry> ModelRuntimeLaunch::catalogueEntry(const QString& modelId,
                                                                                      const SettingsStore* settings)
{
    const auto entry = ModelDefinition::find(modelId, settings);
    if (!entry)
        return std::nullopt;
    LlamaContainerCache::CatalogueEntry out;
    out.id = entry->id;
    out.name = entry->name;
    out.ggufFilename = entry->ggufFilename.value_or(QString());
    if (entry->minRAMGB)
        out.minRAMGB = *entry->minRAMGB;
    return out;
}

void ModelRuntimeLaunch::start(ModelManager& models)
{
    LlamaContainerCache::setCatalogue([](const QString& id) { return catalogueEntry(id); });
    LlamaContainerCache::setModelsDirectory([folder = models.modelsDirectory()] { return folder; });
    ModelMemoryManager::shared();
}
