#include "Speech/OrpheusTTSEngine.h"

QString OrpheusTTSEngine::describe(OrpheusError::Kind kind, const QString& detail, const QString& model)
{
    using K = OrpheusError::Kind;
    switch (kind) {
    case K::modelLoadFailed: return QStringLiteral("Failed to load %1 model: ").arg(model) + detail;
    case K::generationFailed: return QStringLiteral("Failed to generate speech: ") + detail;
    case K::voiceNotFound: return QStringLiteral("Voice '%1' not found").arg(detail);
    case K::audioPlaybackFailed: return QStringLiteral("Audio playback failed: ") + detail;
    case K::modelNotDownloaded: return QStringLiteral("%1 model not downloaded. Please download it from Models.").arg(model);
    case K::modelLibraryNotAvailable:
        return QStringLiteral("The text-to-speech model library is not available on this system. Voice features are not available on Linux.");
    }
    return {};
}

QString OrpheusTTSEngine::OrpheusError::description() const { return describe(kind, detail, QStringLiteral("Orpheus")); }
