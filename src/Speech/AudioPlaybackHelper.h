#pragma once
// Shared audio helpers of read-aloud: a temporary WAV location, a float WAV writer, one shared
// file player (which read-aloud pauses, resumes and stops) on the app's speech output, and the
// filler-word and language settings the text pipeline relies on (the guess itself lives
// with the text pipeline, in LanguageGuess).

#include <QString>
#include <optional>
#include <expected>
#include <functional>
#include <vector>

class AudioPlaybackHelper {
public:
    enum class AudioHelperError { fileNotFound, formatCreationFailed, bufferCreationFailed, writeFailed, playbackFailed };
    struct Failure {
        AudioHelperError error;
        QString detail; ///< the path, or the system's message
        QString description() const;
    };

    /// `<temp>/<prefix>_<UPPER-CASE-UUID>.wav` in the app's own temporary folder.
    static QString temporaryWAVURL(const QString& prefix);
    /// Writes mono 32-bit float samples as a RIFF/WAVE (IEEE float) file, whole.
    static std::expected<void, Failure> writeWAV(const std::vector<float>& samples, int sampleRate, const QString& path);
    /// Plays an audio file through the shared player; `done` runs on the main thread when it
    /// has played to its end or was stopped (no failure), or with the failure.
    static void playFile(const QString& path, std::function<void(std::optional<Failure>)> done);
    /// The shared player: hold, continue, end (a waiting `playFile` then completes).
    static void pause();
    static void resume();
    static void stopPlayback();
    static bool isPaused();

    /// The setting "removeFillerWords": true when absent, else its Boolean value.
    static bool removeFillerWords();

    /// The setting "selectedLanguage" ("en-US" when absent) as it is, unless it is "auto" or
    /// empty: then the dominant language of the first 400 characters of the trimmed text ("en",
    /// "de", ...), or "en" when fewer than 8 characters remain or no language is recognised.
    static QString selectedLanguage(const QString& text);

    /// The language guess on its own (no setting): "en" when nothing is recognised.
    static QString recognizeLanguage(const QString& text);
};
