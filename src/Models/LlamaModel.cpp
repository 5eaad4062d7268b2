#include "Models/LlamaModel.h"
#include "Models/LlamaDecodeThread.h"
#include "Platform/LazyLibrary.h"
#include "Platform/WorkPool.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <llama.h>
#include <thread>
#include <unicode/uchar.h>

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_ggml_base);
QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_ggml);
QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_llama);

namespace {

void quietLog(ggml_log_level level, const char* text, void*)
{
    // llama.cpp is chatty; keep its errors on stderr (load failures say why there).
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

void initBackendOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(quietLog, nullptr);
        llama_backend_init();
    });
}

} // namespace

QString LlamaModel::LlamaError::description() const
{
    switch (kind) {
    case Kind::modelLoadFailed:
        return QStringLiteral("llama.cpp failed to load model at ") + path
            + QStringLiteral(" — file may be missing, corrupt, or an unsupported GGUF format");
    case Kind::decodeFailed:
        return QStringLiteral("llama.cpp decode failed with code %1 (1 = no KV cache slot, 2 = compute failed)").arg(code);
    case Kind::contextInitFailed:
        return QStringLiteral("llama.cpp failed to create inference context (out of memory or bad context-size parameter)");
    case Kind::tokenizationFailed:
        return QStringLiteral("llama.cpp tokenizer rejected the input text");
    case Kind::cancelled:
        return QStringLiteral("Generation was cancelled");
    }
    return {};
}

int LlamaModel::threadCountFor(int cores)
{
    const int c = cores > 4 ? cores - 2 : cores;
    return std::min(8, std::max(2, c));
}

std::expected<std::shared_ptr<LlamaModel>, LlamaModel::LlamaError>
LlamaModel::create(const QString& path, uint32_t contextSize, int32_t gpuLayers)
{
    std::shared_ptr<LlamaModel> self(new LlamaModel());
    self->m_contextSize = contextSize;
    self->m_modelPath = path;
    // llama.cpp's libraries are the app's own: without them no model loads.
    if (!LazyLibrary::loadAll({QUORVEL_LAZY_SONAME(quorvel_lazy_ggml_base), QUORVEL_LAZY_SONAME(quorvel_lazy_ggml),
                               QUORVEL_LAZY_SONAME(quorvel_lazy_llama)}))
        return std::unexpected(LlamaError::modelLoadFailed(path));
    initBackendOnce();

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = gpuLayers;
    const QByteArray file = path.toUtf8();
    self->m_model = llama_model_load_from_file(file.constData(), modelParams);
    if (!self->m_model)
        return std::unexpected(LlamaError::modelLoadFailed(path));
    self->m_vocab = llama_model_get_vocab(self->m_model);
    if (!self->m_vocab) {
        llama_model_free(self->m_model);
        self->m_model = nullptr;
        return std::unexpected(LlamaError::modelLoadFailed(path));
    }

    llama_context_params ctxParams = llama_context_default_params();
    ctxParams.n_ctx = contextSize;
    ctxParams.n_batch = batchSizeFor(contextSize);
    const int threads = threadCountFor(LlamaDecodeThread::activeCores());
    ctxParams.n_threads = threads;
    ctxParams.n_threads_batch = threads;
    self->m_context = llama_init_from_model(self->m_model, ctxParams);
    if (!self->m_context) {
        llama_model_free(self->m_model);
        self->m_model = nullptr;
        self->m_vocab = nullptr;
        return std::unexpected(LlamaError::contextInitFailed());
    }
    self->warmUp();
    return self;
}

void LlamaModel::warmUp()
{
    // One short decode at load, thrown away: the weights' pages, the compute buffers and the
    // worker threads are ready before the first request, whose wait the user feels.
    if (!llama_model_has_decoder(m_model))
        return;
    std::vector<Token> tokens;
    if (const Token bos = llama_vocab_bos(m_vocab); bos != LLAMA_TOKEN_NULL)
        tokens.push_back(bos);
    if (const Token eos = llama_vocab_eos(m_vocab); eos != LLAMA_TOKEN_NULL)
        tokens.push_back(eos);
    if (tokens.empty())
        tokens.push_back(0);
    tokens.resize(std::min<size_t>(tokens.size(), llama_n_batch(m_context)));
    LlamaDecodeThread::decode(m_context, llama_batch_get_one(tokens.data(), int32_t(tokens.size())));
    llama_memory_clear(llama_get_memory(m_context), true);
    llama_synchronize(m_context);
    llama_perf_context_reset(m_context);
}

LlamaModel::~LlamaModel()
{
    if (m_context)
        llama_free(m_context);
    if (m_model)
        llama_model_free(m_model);
}

std::expected<std::vector<LlamaModel::Token>, LlamaModel::LlamaError>
LlamaModel::tokenize(const QString& text, bool addSpecial, bool parseSpecial) const
{
    return tokenizeBytes(text.toStdString(), addSpecial, parseSpecial);
}

std::expected<std::vector<LlamaModel::Token>, LlamaModel::LlamaError>
LlamaModel::tokenizeBytes(const std::string& utf8, bool addSpecial, bool parseSpecial) const
{
    if (utf8.size() >= size_t(INT32_MAX))
        return std::unexpected(LlamaError::tokenizationFailed());
    const int32_t b = int32_t(utf8.size());
    std::vector<Token> tokens(size_t(std::max(b + 9, 32)));
    int32_t r = llama_tokenize(m_vocab, utf8.data(), b, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
    if (r < 0) {
        if (r == INT32_MIN)
            return std::unexpected(LlamaError::tokenizationFailed());
        tokens.assign(size_t(-r), 0);
        r = llama_tokenize(m_vocab, utf8.data(), b, tokens.data(), int32_t(tokens.size()), addSpecial, parseSpecial);
        if (r < 0)
            return std::unexpected(LlamaError::tokenizationFailed());
    }
    tokens.resize(size_t(r));
    return tokens;
}

std::expected<std::vector<LlamaModel::Token>, LlamaModel::LlamaError>
LlamaModel::tokenizeSegments(const std::vector<PromptSegment>& segments, bool addSpecial) const
{
    std::vector<Token> tokens;
    if (addSpecial && llama_vocab_get_add_bos(m_vocab) && llama_vocab_bos(m_vocab) != LLAMA_TOKEN_NULL)
        tokens.push_back(llama_vocab_bos(m_vocab));
    for (const auto& segment : segments) {
        if (segment.text.isEmpty())
            continue;
        auto part = tokenize(segment.text, false, segment.special);
        if (!part)
            return std::unexpected(part.error());
        tokens.insert(tokens.end(), part->begin(), part->end());
    }
    if (addSpecial && llama_vocab_get_add_eos(m_vocab) && llama_vocab_eos(m_vocab) != LLAMA_TOKEN_NULL)
        tokens.push_back(llama_vocab_eos(m_vocab));
    return tokens;
}

std::string LlamaModel::pieceBytes(Token token) const
{
    char buffer[256] = {};
    const int32_t n = llama_token_to_piece(m_vocab, token, buffer, int32_t(sizeof buffer), 0, false);
    if (n < 1)
        return {};
    std::string bytes(buffer, size_t(std::min<int32_t>(n, 256)));
    const auto zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

QString LlamaModel::tokenToPiece(Token token) const
{
    // QString::fromUtf8 replaces every ill-formed sequence with U+FFFD.
    const std::string bytes = pieceBytes(token);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

int32_t LlamaModel::vocabSize() const
{
    return llama_vocab_n_tokens(m_vocab);
}

LlamaModel::Token LlamaModel::bosToken() const
{
    return llama_vocab_bos(m_vocab);
}

bool LlamaModel::isEndOfGeneration(Token token) const
{
    return llama_vocab_is_eog(m_vocab, token);
}

// ---- token-healing index ---------------------------------------------------------------------

void LlamaModel::prewarmTokenHealingIndex()
{
    {
        std::lock_guard lock(m_tokenHealingIndexLock);
        if (m_tokenHealingIndex || m_tokenHealingIndexBuilding)
            return;
        m_tokenHealingIndexBuilding = true;
    }
    std::weak_ptr<LlamaModel> weak = weak_from_this();
    WorkPool::instance()->start(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            auto index = std::make_shared<std::vector<HealingEntry>>();
            const int32_t n = llama_vocab_n_tokens(self->m_vocab);
            if (n >= 1) {
                index->reserve(size_t(n));
                for (Token id = 0; id < n; ++id) {
                    // the repaired text, so the lookup compares what tokenToPiece returns
                    QByteArray text = self->tokenToPiece(id).toUtf8();
                    if (!text.isEmpty())
                        index->push_back({text.toStdString(), id});
                }
                // UTF-8 byte order is code-point order; every piece that begins with a text sorts
                // contiguously from that text's lower bound.
                std::sort(index->begin(), index->end(),
                          [](const HealingEntry& a, const HealingEntry& b) { return a.piece < b.piece; });
            }
            std::lock_guard lock(self->m_tokenHealingIndexLock);
            self->m_tokenHealingIndex = std::move(index);
            self->m_tokenHealingIndexBuilding = false;
        },
        QThread::LowPriority);
}

bool LlamaModel::tokenHealingIndexReady() const
{
    std::lock_guard lock(m_tokenHealingIndexLock);
    return m_tokenHealingIndex != nullptr;
}

std::vector<LlamaModel::Token> LlamaModel::tokenHealingCandidates(const QString& text) const
{
    if (text.isEmpty())
        return {};
    std::shared_ptr<const std::vector<HealingEntry>> index;
    {
        std::lock_guard lock(m_tokenHealingIndexLock);
        index = m_tokenHealingIndex;
    }
    if (!index)
        return {};
    const std::string key = text.toStdString();
    size_t lo = 0, hi = index->size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if ((*index)[mid].piece < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::vector<Token> result;
    for (size_t i = lo; i < index->size(); ++i) {
        const auto& piece = (*index)[i].piece;
        if (piece.compare(0, key.size(), key) != 0)
            break;
        result.push_back((*index)[i].tokenId);
    }
    return result;
}

// ---- statistics and counts ---------------------------------------------------------------------

LlamaModel::GenerationStats LlamaModel::lastStats() const
{
    std::lock_guard lock(m_statsLock);
    return m_lastStats;
}

bool LlamaModel::isGenerating() const
{
    std::lock_guard lock(m_activeGenerationsLock);
    return m_activeGenerationsCount > 0;
}

void LlamaModel::changeActiveGenerations(int delta)
{
    std::lock_guard lock(m_activeGenerationsLock);
    m_activeGenerationsCount += delta;
}

std::vector<LlamaModel::Token> LlamaModel::cachedPromptTokens() const
{
    std::lock_guard lock(m_genLock);
    return m_cachedPromptTokens;
}

bool LlamaModel::endsInLetterOrDigit(Token token) const
{
    const QString piece = tokenToPiece(token);
    if (piece.isEmpty())
        return false;
    // The last user-perceived character: walk back over combining marks to its base.
    const auto ucs4 = piece.toUcs4();
    for (auto it = ucs4.rbegin(); it != ucs4.rend(); ++it) {
        const UChar32 c = UChar32(*it);
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK
            || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F))
            continue;
        return u_isalpha(c) || (u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_charType(c) == U_LETTER_NUMBER
                                || u_charType(c) == U_OTHER_NUMBER);
    }
    return false;
}
