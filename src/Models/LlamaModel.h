#pragma once
// A local GGUF language model run through llama.cpp's C API: one loaded model, one inference
// context and its key-value memory. Creation blocks for the whole load (call it off the main
// thread). Generation runs one at a time per instance (genLock); tokenization, pieces, the
// token-healing lookup, lastStats and isGenerating may be used from any thread at any time.
//
// Text from outside (selections, clipboard, transcripts, page text, chat message contents) is
// tokenized with special-token parsing OFF, so a text that contains "<end_of_turn>" or
// "<|im_start|>" stays plain text and cannot forge a chat turn. Only the chat format's own
// markers are tokenized as control tokens.

#include "Models/LlamaStream.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct llama_model;
struct llama_context;
struct llama_vocab;

class LlamaModel : public std::enable_shared_from_this<LlamaModel> {
public:
    using Token = int32_t;

    struct GenerationStats {
        int64_t promptTokens = 0;
        int64_t reusedTokens = 0;
        int64_t decodedTokens = 0;
        double prefillMs = 0;
        double totalMs = 0;
        int32_t cachePosMin = -1;
        // Where the time of the main loop went: tokens it sampled, and the milliseconds spent
        // sampling them, decoding them, and turning them into pieces (piece text, stop check,
        // hand-off to the caller).
        int64_t sampledTokens = 0;
        double sampleMs = 0;
        double decodeMs = 0;
        double pieceMs = 0;
        // What the run decoded, after token healing took back the prompt's last token: the
        // prefill started at `prefillFrom` (the kept prefix) and decoded `prefillTokens` prompt
        // tokens; then one token at a time `generatedDecodes` times (the healing token included).
        int64_t prefillFrom = 0;
        int64_t prefillTokens = 0;
        int64_t generatedDecodes = 0;
        // When the run began (its lock taken) and ended, on the steady clock: callers set their
        // own stages beside it.
        std::chrono::steady_clock::time_point startedAt;
        std::chrono::steady_clock::time_point endedAt;
    };

    /// The errors of loading and generating. `cancelled` is the form a run ends in when its
    /// cancellation flag was raised; streams never hand it to a consumer that cancelled.
    struct LlamaError {
        enum class Kind { modelLoadFailed, decodeFailed, contextInitFailed, tokenizationFailed, cancelled };
        Kind kind = Kind::tokenizationFailed;
        QString path;      ///< modelLoadFailed
        int32_t code = 0;  ///< decodeFailed

        static LlamaError modelLoadFailed(const QString& path) { return {Kind::modelLoadFailed, path, 0}; }
        static LlamaError decodeFailed(int32_t code) { return {Kind::decodeFailed, {}, code}; }
        static LlamaError contextInitFailed() { return {Kind::contextInitFailed, {}, 0}; }
        static LlamaError tokenizationFailed() { return {Kind::tokenizationFailed, {}, 0}; }
        static LlamaError cancelled() { return {Kind::cancelled, {}, 0}; }
        QString description() const;
        bool operator==(const LlamaError&) const = default;
    };

    struct ChatMessage {
        QString role;
        QString content;
    };

    /// A run of prompt text, tokenized either as plain text or with control tokens parsed.
    struct PromptSegment {
        QString text;
        bool special = false;
    };

    struct ChatTemplate {
        enum Kind { gemma, qwen, chatml };
        Kind kind = chatml;

        QStringList stopSequences() const;
        /// The prompt text of `messages` in this format (plain text, for display and tests).
        QString format(const std::vector<ChatMessage>& messages) const;
        /// The same prompt cut into the format's own markers (special) and the messages'
        /// contents (never special).
        std::vector<PromptSegment> segments(const std::vector<ChatMessage>& messages) const;
        bool operator==(const ChatTemplate&) const = default;
    };

    /// Sampling parameters shared by the streams.
    struct Sampling {
        int64_t maxTokens = 64;
        float temperature = 0.7f;
        float topP = 0.9f;
        int32_t topK = 40;
        float minP = 0.05f;
        float repeatPenalty = 1.1f;
    };

    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    /// Loads the model at `path` with a context of `contextSize` tokens. Blocks.
    static std::expected<std::shared_ptr<LlamaModel>, LlamaError> create(const QString& path, uint32_t contextSize,
                                                                         int32_t gpuLayers = 2147483647);

    /// Threads for a machine with `activeCores` cores: leaves two free above four, 2..8.
    static int threadCountFor(int activeCores);
    /// Batch size for a context size: the context size below 512, else 512.
    static uint32_t batchSizeFor(uint32_t contextSize) { return contextSize < 512 ? contextSize : 512; }

    // ---- bridge ------------------------------------------------------------------------------
    /// UTF-8 text to tokens. `parseSpecial` reads control-token text as control tokens; leave it
    /// off for any text that comes from outside the app.
    std::expected<std::vector<Token>, LlamaError> tokenize(const QString& text, bool addSpecial,
                                                           bool parseSpecial = false) const;
    std::expected<std::vector<Token>, LlamaError> tokenizeBytes(const std::string& utf8, bool addSpecial,
                                                                bool parseSpecial) const;
    /// Tokens of a prompt made of segments: the vocabulary's own leading/trailing special tokens
    /// around them when `addSpecial`, each segment parsed with its own `special` flag.
    std::expected<std::vector<Token>, LlamaError> tokenizeSegments(const std::vector<PromptSegment>& segments,
                                                                   bool addSpecial) const;
    /// The text of one token (control tokens have none); ill-formed UTF-8 becomes U+FFFD.
    QString tokenToPiece(Token token) const;

    void prewarmTokenHealingIndex();
    bool tokenHealingIndexReady() const;
    std::vector<Token> tokenHealingCandidates(const QString& text) const;

    GenerationStats lastStats() const;
    bool isGenerating() const;
    /// Tokens whose key-value entries the memory holds for sequence 0 (a copy; waits for a run).
    std::vector<Token> cachedPromptTokens() const;

    const QString& modelPath() const { return m_modelPath; }
    uint32_t contextSize() const { return m_contextSize; }
    int32_t vocabSize() const;
    Token bosToken() const;
    bool isEndOfGeneration(Token token) const;

    // ---- generation core ---------------------------------------------------------------------
    using PieceHandler = std::function<void(const QString&)>;
    struct RunParams {
        int64_t maxTokens = 64;
        int32_t topK = 40;
        QStringList stop;
        bool reuseCache = true;
        bool tokenHealing = false;
        float temperature = 0.7f;
        float topP = 0.9f;
        float minP = 0.05f;
        float repeatPenalty = 1.1f;
    };
    /// Runs one generation on the calling thread. Cancellation is `stop` being requested,
    /// polled between chunks and tokens.
    std::expected<void, LlamaError> runGeneration(const std::vector<Token>& tokens, const RunParams& params,
                                                  const PieceHandler& onPiece, std::stop_token stop = {});

    // ---- streams -----------------------------------------------------------------------------
    ChatTemplate chatTemplate() const;
    /// The chat prompt as segments: the built-in format when the vocabulary has its markers as
    /// control tokens, else the GGUF's own chat template (llama_chat_apply_template), else the
    /// built-in format as plain text.
    std::vector<PromptSegment> chatPromptSegments(const std::vector<ChatMessage>& messages) const;
    /// Whether the vocabulary has the built-in format's turn markers as control tokens.
    bool hasTemplateMarkers() const;

    std::expected<QString, LlamaError> generate(const std::vector<ChatMessage>& messages, int64_t maxTokens,
                                                float temperature, float topP, int32_t topK, float repeatPenalty,
                                                const QStringList& stop = {}, std::stop_token cancel = {});
    LlamaStream completionStream(const QString& prompt, const Sampling& sampling, const QStringList& stop,
                                 bool reuseCache, bool tokenHealing);
    bool supportsFIM() const;
    LlamaStream fimCompletionStream(const QString& prefix, const QString& suffix, const Sampling& sampling);
    LlamaStream chatStream(const QString& systemPrompt, const QString& userText, const QString& assistantPrefill,
                           const Sampling& sampling);

private:
    LlamaModel() = default;
    void warmUp();

    struct HealingEntry {
        std::string piece;
        Token tokenId;
    };
    using TokenBuilder = std::function<std::expected<std::vector<Token>, LlamaError>(LlamaModel&)>;
    LlamaStream startStream(TokenBuilder build, RunParams params);
    void changeActiveGenerations(int delta);
    std::string pieceBytes(Token token) const;
    bool endsInLetterOrDigit(Token token) const;
    bool isSingleControlToken(const QString& text) const;
    std::optional<std::vector<PromptSegment>> ggufTemplateSegments(const std::vector<ChatMessage>& messages) const;

    llama_model* m_model = nullptr;
    llama_context* m_context = nullptr;
    const llama_vocab* m_vocab = nullptr;
    uint32_t m_contextSize = 0;
    QString m_modelPath;

    mutable std::mutex m_genLock;
    mutable std::mutex m_statsLock;
    GenerationStats m_lastStats;
    GenerationStats m_pendingStats;
    mutable std::mutex m_activeGenerationsLock;
    int64_t m_activeGenerationsCount = 0;
    std::vector<Token> m_cachedPromptTokens;

    mutable std::mutex m_tokenHealingIndexLock;
    std::shared_ptr<const std::vector<HealingEntry>> m_tokenHealingIndex;
    bool m_tokenHealingIndexBuilding = false;
};
