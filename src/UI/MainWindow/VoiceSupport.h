#pragma once
// What this system can do with each kind of read-aloud voice, as the voice tabs show it: which
// voices can speak here (and why not), whether a Qwen3 model is on disk, and how a Kokoro
// voice renders a text into a file. `system()` asks the speech engines of this build; tests
// give their own, so both the Linux path and the path where every voice speaks are covered.

#include <QString>
#include <expected>
#include <functional>
#include <optional>

struct VoiceSupport {
    /// Why Qwen3 speakers cannot speak here (none: they can).
    std::optional<QString> qwen3Unavailable;
    /// Whether a Qwen3 variant ("base-1.7b") is in the local model cache.
    std::function<bool(const QString& variant)> isQwen3ModelDownloaded;
    /// Why designed voices cannot speak here (none: they can).
    std::optional<QString> designedUnavailable;
    /// Why cloned voices cannot speak here (none: they can).
    std::optional<QString> clonedUnavailable;
    /// Why no voice-cloning model can be chosen here (shown by the empty model picker).
    QString noCloningModels;
    /// Renders `text` with the Kokoro voice into a WAV file in the app's private cache (loading
    /// the model first when needed): the file, or why it could not be made.
    using Rendered = std::function<void(std::expected<QString, QString>)>;
    std::function<void(const QString& text, const QString& voiceId, Rendered done)> renderKokoro;

    static VoiceSupport system();
    /// Every voice speaks and the Qwen3 model is cached: the path where nothing is missing.
    static VoiceSupport everything();
};
