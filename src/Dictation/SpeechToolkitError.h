#pragma once
// The error of the speech-toolkit engines (Parakeet and Nemotron): the same cases, each
// engine's name in its descriptions. `Engine` supplies `static QString engineName()`. A model
// that could not be downloaded says so (the download's own text says why and what to do),
// never that the engine failed to start.

#include <QString>

template <class Engine>
struct SpeechToolkitError {
    enum class Kind { transcriptionFailed, audioLoadFailed, initializationFailed, modelNotLoaded, speechToolkitNotAvailable, downloadFailed };
    Kind kind = Kind::initializationFailed;
    QString message;

    QString description() const
    {
        const QString name = Engine::engineName();
        switch (kind) {
        case Kind::transcriptionFailed: return QStringLiteral("Transcription failed: ") + message;
        case Kind::audioLoadFailed: return QStringLiteral("Failed to load audio: ") + message;
        case Kind::initializationFailed: return QStringLiteral("Failed to initialize %1: ").arg(name) + message;
        case Kind::modelNotLoaded:
            return QStringLiteral("%1 model not loaded. Please select a %1 model in Settings.").arg(name);
        case Kind::speechToolkitNotAvailable:
            return QStringLiteral("The speech recognition runtime for %1 is not available in this build.").arg(name);
        case Kind::downloadFailed: return QStringLiteral("The %1 speech model couldn\u2019t be downloaded. ").arg(name) + message;
        }
        return message;
    }
    bool operator==(const SpeechToolkitError&) const = default;
};
