#include "UI/MainWindow/VoiceSupport.h"

#include "Speech/KokoroTTSEngine.h"
#include "Speech/Qwen3TTSEngine.h"
#include "Speech/VoiceOption.h"

namespace {
void renderWithSharedKokoro(const QString& text, const QString& voiceId, VoiceSupport::Rendered done)
{
    KokoroTTSEngine::shared().exportAudio(text, voiceId, [done](std::expected<QString, KokoroTTSEngine::KokoroError> rendered) {
        if (rendered)
            done(*rendered);
        else
            done(std::unexpected(rendered.error().description()));
    });
}
}

VoiceSupport VoiceSupport::system()
{
    // Qwen3 (and its voice design) and the voice-cloning models run on a runtime this system
    // does not have: their voices are kept and listed, but do not speak.
    VoiceSupport s;
    s.qwen3Unavailable = VoiceOption::cannotSpeakHere(VoiceOption::Kind::qwen3);
    s.isQwen3ModelDownloaded = &Qwen3TTSEngine::isModelDownloaded;
    s.designedUnavailable = VoiceOption::cannotSpeakHere(VoiceOption::Kind::designed);
    s.clonedUnavailable = VoiceOption::cannotSpeakHere(VoiceOption::Kind::cloned);
    s.noCloningModels = QStringLiteral("Voice-cloning models are not available on Linux.");
    s.renderKokoro = renderWithSharedKokoro;
    return s;
}

VoiceSupport VoiceSupport::everything()
{
    VoiceSupport s;
    s.isQwen3ModelDownloaded = [](const QString&) { return true; };
    s.renderKokoro = renderWithSharedKokoro;
    return s;
}
