#pragma once
// whisper.cpp's Parakeet TDT API behind a small interface of our own. Only ParakeetRuntime.cpp
// includes parakeet.h.

#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <vector>

#include "Dictation/SpeechWindows.h"

struct parakeet_state;

class ParakeetRuntime {
public:
    struct TokenTiming {
        QString token; ///< the token's text, with the space that begins a word
        int tokenId = 0;
        double start = 0;
        double end = 0;
        double confidence = 0;
    };
    struct Result {
        QString text;
        double duration = 0;          ///< seconds of audio
        QList<TokenTiming> tokenTimings;
        double readMs = 0;            ///< reading the samples (from a `Reader`)
        double stateMs = 0;           ///< taking the decoding state (none when one was made ahead)
        double runtimeMs = 0;         ///< whisper.cpp's recognition calls (parakeet_full_with_state)
    };

    ~ParakeetRuntime();
    ParakeetRuntime(const ParakeetRuntime&) = delete;
    ParakeetRuntime& operator=(const ParakeetRuntime&) = delete;

    static std::expected<std::shared_ptr<ParakeetRuntime>, QString> load(const QString& modelPath);

    /// The longest window the runtime hears at once: within the model's own window (5,000 mel
    /// frames of 10 ms), whose encoder graph has a fixed size; beyond it the encoder's memory
    /// grows with the square of the length.
    static constexpr double maxWindowSeconds = 48.0;
    /// The windows a recognition of these samples hears one after the other (one when they
    /// fit in a window): cut in pauses, covering the samples exactly.
    static std::vector<SpeechWindows::Window> windows(const std::vector<float>& samples);

    /// Recognises 16 kHz mono samples of any length, window by window (`windows`): the text
    /// joined, the token times counted from the start of the samples. Thread-safe (a decoding
    /// state per call, the one made ahead when it is free).
    std::expected<Result, QString> transcribe(const std::vector<float>& samples, int threads = 0) const;
    /// The same for samples read as they are heard (a long file): what `read` gives, in the
    /// same windows; at most two windows' samples are held at a time.
    std::expected<Result, QString> transcribe(const SpeechWindows::Reader& read, int threads = 0) const;

private:
    /// Appends what the state decoded from a window at `offset` seconds of `duration` seconds.
    void appendWindow(parakeet_state* state, double offset, double duration, Result& result) const;
    ParakeetRuntime() = default;
    struct Context;
    std::shared_ptr<Context> m_context;
};
