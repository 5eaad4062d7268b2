#pragma once
// whisper.cpp's Parakeet TDT API behind a small interface of our own. Only ParakeetRuntime.cpp
// includes parakeet.h.

#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <vector>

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
        double stateMs = 0;           ///< taking the decoding state (none when one was made ahead)
        double runtimeMs = 0;         ///< whisper.cpp's recognition call (parakeet_full_with_state)
    };

    ~ParakeetRuntime();
    ParakeetRuntime(const ParakeetRuntime&) = delete;
    ParakeetRuntime& operator=(const ParakeetRuntime&) = delete;

    static std::expected<std::shared_ptr<ParakeetRuntime>, QString> load(const QString& modelPath);

    /// Recognises 16 kHz mono samples; thread-safe (a decoding state per call, the one made
    /// ahead when it is free).
    std::expected<Result, QString> transcribe(const std::vector<float>& samples, int threads = 0) const;

private:
    ParakeetRuntime() = default;
    struct Context;
    std::shared_ptr<Context> m_context;
};
