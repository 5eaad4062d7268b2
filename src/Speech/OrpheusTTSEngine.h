#pragma once
// The Orpheus and Marvis engines of a text-to-speech model library that this system does not
// have: declared with their state and errors; nothing creates or runs them.

#include <QString>
#include <optional>

class OrpheusTTSEngine {
public:
    struct OrpheusError {
        enum class Kind { modelLoadFailed, generationFailed, voiceNotFound, audioPlaybackFailed, modelNotDownloaded, modelLibraryNotAvailable };
        Kind kind;
        QString detail;
        QString description() const;
    };
    /// The descriptions both engines share; `model` is "Orpheus" or "Marvis".
    static QString describe(OrpheusError::Kind kind, const QString& detail, const QString& model);

    bool isLoaded = false;
    bool isGenerating = false;
    double loadingProgress = 0;
    std::optional<OrpheusError> error;
};

class MarvisTTSEngine {
public:
    using MarvisError = OrpheusTTSEngine::OrpheusError;
    static QString description(const MarvisError& error) { return OrpheusTTSEngine::describe(error.kind, error.detail, QStringLiteral("Marvis")); }

    bool isLoaded = false;
    bool isGenerating = false;
    bool isStreaming = false;
    double loadingProgress = 0;
    std::optional<MarvisError> error;
};
