#pragma once
// The Supertonic engine (four ONNX Runtime sessions, a character index table, a JSON
// configuration and per-voice style tensors). Declared with its state, configuration format
// and errors; nothing creates or runs it yet.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

class SupertonicTTSEngine {
public:
    struct SupertonicError {
        enum class Kind { modelLoadFailed, generationFailed, voiceNotFound, audioPlaybackFailed, configLoadFailed, modelNotDownloaded, onnxNotAvailable };
        Kind kind;
        QString detail;
        QString description() const;
    };

    struct SupertonicConfig {
        int sampleRate = 44100; ///< "sample_rate"
        int hopLength = 512;    ///< "hop_length"
        int nMels = 228;        ///< "n_mels"
        int nLatent = 24;       ///< "n_latent"
        /// Absent or null keys take their defaults; a key that is not an integer fails.
        static std::expected<SupertonicConfig, QString> fromJson(const QJsonObject& object);
        QJsonObject toJson() const;
        bool operator==(const SupertonicConfig&) const = default;
    };

    struct VoiceStyle {
        std::vector<float> styleTTL;
        std::vector<float> styleDP;
        std::vector<qint64> ttlShape;
        std::vector<qint64> dpShape;
    };

    bool isLoaded = false;
    bool isGenerating = false;
    double loadingProgress = 0;
    std::optional<SupertonicError> error;
    // The runtime's sessions stay closed until the engine is built out.
    std::vector<int> unicodeIndexer;
    std::optional<SupertonicConfig> config;
    QMap<QString, VoiceStyle> loadedVoiceStyles;
    int denoisingSteps = 5;
    float speed = 1.0f;
};
