#include "Subtitles/VoiceoverEngine.h"

#include "Platform/JsonCodec.h"
#include "Speech/EspeakSynthesizer.h"

QJsonObject VoiceoverSegment::toJson() const
{
    QJsonObject o{{"id", JsonCodec::uuidText(id)}, {"text", text}, {"startTime", startTime}, {"duration", duration},
                  {"voiceId", voiceId}, {"volume", volume}, {"speed", speed}};
    if (audioPath)
        o.insert("audioPath", *audioPath);
    return o;
}

std::optional<VoiceoverSegment> VoiceoverSegment::fromJson(const QJsonObject& o)
{
    const auto id = JsonCodec::uuid(o, "id");
    const auto text = JsonCodec::string(o, "text");
    const auto start = JsonCodec::number(o, "startTime");
    const auto duration = JsonCodec::number(o, "duration");
    const auto voice = JsonCodec::string(o, "voiceId");
    const auto volume = JsonCodec::number(o, "volume");
    const auto speed = JsonCodec::number(o, "speed");
    if (!id || !text || !start || !duration || !voice || !volume || !speed)
        return std::nullopt;
    return VoiceoverSegment{*id, *text, *start, *duration, *voice, JsonCodec::string(o, "audioPath"), *volume, *speed};
}

QString VoiceoverEngine::VoiceoverError::description() const
{
    switch (kind) {
    case Kind::generationFailed: return QStringLiteral("Generation failed: ") + detail;
    case Kind::exportFailed: return QStringLiteral("Export failed: ") + detail;
    case Kind::noSegments: return QStringLiteral("No segments to process");
    }
    return {};
}

VoiceoverEngine::VoiceoverEngine(QObject* parent) : QObject(parent), m_synthesizer(std::make_unique<EspeakSynthesizer>()) {}

VoiceoverEngine::~VoiceoverEngine()
{
    for (const auto& c : m_cancellables)
        QObject::disconnect(c);
}

void VoiceoverEngine::setSynthesizer(std::unique_ptr<SpeechSynthesizer> synthesizer)
{
    if (synthesizer)
        m_synthesizer = std::move(synthesizer);
}

#include "moc_VoiceoverEngine.cpp"
