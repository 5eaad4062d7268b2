#include "State/AppWiringModelManagement.h"

#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelManager.h"

QMetaObject::Connection wireModelManagement(ModelManager& manager)
{
    return QObject::connect(&manager, &ModelManager::modelDeleted, &manager, [](const QString& modelId) {
        if (modelId.startsWith(QLatin1String("parakeet-"))) {
            ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
            const auto loaded = engine.loadedModelVersion();
            if (engine.isLoaded() && (!loaded || ParakeetSTTEngine::rawValue(*loaded) == modelId))
                engine.unloadModel();
        } else if (modelId.startsWith(QLatin1String("nemotron-"))) {
            if (NemotronSTTEngine::shared().isLoaded())
                NemotronSTTEngine::shared().unloadModel();
        }
    });
}
