#include "UI/Documents/DocumentScreens.h"

#include "State/AppState.h"
#include "Models/ModelManager.h"
#include "Platform/FileManagerReveal.h"

DocumentScreenServices documentScreenServices(AppState& state)
{
    DocumentScreenServices services;
    services.clonedVoices = [&state] { return state.voiceLibrary().clonedVoices(); };
    services.designedVoices = [&state] { return state.voiceLibrary().designedVoices(); };
    services.isKokoroDownloaded = [] { return ModelManager::shared().isModelDownloaded(QStringLiteral("kokoro-mlx")); };
    services.reveal = [](const QString& path) { FileManagerReveal::reveal(path); };
    return services;
}
