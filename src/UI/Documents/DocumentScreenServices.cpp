#include "UI/Documents/DocumentScreens.h"

#include "State/VoiceLibrary.h"
#include "Models/ModelManager.h"
#include "Platform/FileManagerReveal.h"

DocumentScreenServices documentScreenServices(VoiceLibrary& voices)
{
    DocumentScreenServices services;
    services.clonedVoices = [&voices] { return voices.clonedVoices(); };
    services.designedVoices = [&voices] { return voices.designedVoices(); };
    services.isKokoroDownloaded = [] { return ModelManager::shared().isModelDownloaded(QStringLiteral("kokoro-mlx")); };
    services.reveal = [](const QString& path, std::function<void()> notShown) {
        FileManagerReveal::reveal(path, [notShown](const QUrl&) {
            if (notShown)
                notShown();
        });
    };
    return services;
}
