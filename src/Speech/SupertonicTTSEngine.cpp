#include "Speech/SupertonicTTSEngine.h"

QString SupertonicTTSEngine::SupertonicError::description() const
{
    switch (kind) {
    case Kind::modelLoadFailed: return QStringLiteral("Failed to load Supertonic model: ") + detail;
    case Kind::generationFailed: return QStringLiteral("Failed to generate speech: ") + detail;
    case Kind::voiceNotFound: return QStringLiteral("Voice '%1' not found").arg(detail);
    case Kind::audioPlaybackFailed: return QStringLiteral("Audio playback failed: ") + detail;
    case Kind::configLoadFailed: return QStringLiteral("Failed to load config: ") + detail;
    case Kind::modelNotDownloaded: return QStringLiteral("Supertonic model not downloaded. Please download it from Models.");
    case Kind::onnxNotAvailable: return QStringLiteral("ONNX Runtime not available");
    }
    return {};
}

std::expected<SupertonicTTSEngine::SupertonicConfig, QString> SupertonicTTSEngine::SupertonicConfig::fromJson(const QJsonObject& object)
{
    SupertonicConfig config;
    const std::pair<const char*, int*> fields[] = {
        {"sample_rate", &config.sampleRate}, {"hop_length", &config.hopLength}, {"n_mels", &config.nMels}, {"n_latent", &config.nLatent}};
    for (const auto& [key, field] : fields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        const double number = value.toDouble();
        if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 2147483647.0)
            return std::unexpected(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
        *field = int(number);
    }
    return config;
}

QJsonObject SupertonicTTSEngine::SupertonicConfig::toJson() const
{
    return QJsonObject{{"sample_rate", sampleRate}, {"hop_length", hopLength}, {"n_mels", nMels}, {"n_latent", nLatent}};
}
