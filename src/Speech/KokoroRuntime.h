#pragma once
// What the Kokoro engine needs of a synthesis runtime: audio (mono float, 24 kHz) for a text,
// a voice's style vectors, a language and a speed. The ONNX Runtime form reads the Kokoro ONNX
// export: phoneme token ids (espeak-ng phonemes mapped through the export's tokenizer.json),
// one 256-value style row picked by the token count, and the speed.

#include <QHash>
#include <QString>
#include <expected>
#include <memory>
#include <vector>

class KokoroRuntime {
public:
    enum class Language { americanEnglish, britishEnglish };
    static constexpr int styleWidth = 256;

    virtual ~KokoroRuntime() = default;
    /// `voice` holds rows of `styleWidth` values. May be called from any thread.
    virtual std::expected<std::vector<float>, QString> generate(const std::vector<float>& voice, Language language, const QString& text,
                                                                float speed) = 0;
};

class OnnxKokoroRuntime : public KokoroRuntime {
public:
    /// Opens the model and reads the tokenizer's phoneme vocabulary.
    static std::expected<std::unique_ptr<OnnxKokoroRuntime>, QString> load(const QString& modelPath, const QString& tokenizerPath);
    ~OnnxKokoroRuntime() override;

    std::expected<std::vector<float>, QString> generate(const std::vector<float>& voice, Language language, const QString& text,
                                                        float speed) override;
    /// Token ids of a phoneme string (unknown symbols are left out), at most 510.
    std::vector<int64_t> tokenize(const QString& phonemes) const;

private:
    OnnxKokoroRuntime();
    struct Impl;
    std::unique_ptr<Impl> d;
};
