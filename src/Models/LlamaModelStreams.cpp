// The operations callers use: chat formats, the finished-answer call and the three streams.
#include "Models/LlamaModel.h"

#include <QThreadPool>
#include <llama.h>

namespace {

// Generation tasks wait on the model's lock, so they get a pool of their own rather than
// blocking the global pool that the rest of the app uses.
QThreadPool& generationPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(32);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

QString roleForGemma(const QString& role)
{
    return role == QLatin1String("assistant") ? QStringLiteral("model") : QStringLiteral("user");
}

QString trimmedAll(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return text.mid(begin, end - begin);
}

// Gemma turns: system texts joined and put before the first user turn, "assistant" as
// "model", every other role as "user". `open`/`close` are the turn markers of the vocabulary;
// `thoughtOff` (newer Gemma files) follows the generation prompt to skip the thinking channel.
std::vector<LlamaModel::PromptSegment> gemmaTurns(const std::vector<LlamaModel::ChatMessage>& messages,
                                                  const QString& open, const QString& close,
                                                  const std::vector<LlamaModel::PromptSegment>& thoughtOff)
{
    std::vector<LlamaModel::PromptSegment> out;
    auto marker = [&](const QString& text) { out.push_back({text, true}); };
    auto content = [&](const QString& text) { out.push_back({text, false}); };
    QStringList system;
    for (const auto& m : messages)
        if (m.role == QLatin1String("system"))
            system << m.content;
    const QString systemText = system.join(QLatin1Char('\n'));
    bool prefixed = false;
    for (const auto& m : messages) {
        if (m.role == QLatin1String("system"))
            continue;
        const QString role = roleForGemma(m.role);
        marker(open);
        content(role + QLatin1Char('\n'));
        if (role == QLatin1String("user") && !prefixed) {
            if (!systemText.isEmpty())
                content(systemText + QStringLiteral("\n\n"));
            prefixed = true;
        }
        content(m.content);
        marker(close);
        content(QStringLiteral("\n"));
    }
    marker(open);
    content(QStringLiteral("model\n"));
    out.insert(out.end(), thoughtOff.begin(), thoughtOff.end());
    return out;
}

} // namespace

// ---- chat formats ------------------------------------------------------------------------------

QStringList LlamaModel::ChatTemplate::stopSequences() const
{
    switch (kind) {
    case gemma:
        return {QStringLiteral("<end_of_turn>"), QStringLiteral("<eos>")};
    case qwen:
        return {QStringLiteral("<|im_end|>"), QStringLiteral("<|endoftext|>")};
    case chatml:
        return {QStringLiteral("<|im_end|>")};
    }
    return {};
}

std::vector<LlamaModel::PromptSegment>
LlamaModel::ChatTemplate::segments(const std::vector<ChatMessage>& messages) const
{
    std::vector<PromptSegment> out;
    auto marker = [&](const QString& text) { out.push_back({text, true}); };
    auto content = [&](const QString& text) { out.push_back({text, false}); };
    if (kind == gemma)
        return gemmaTurns(messages, QStringLiteral("<start_of_turn>"), QStringLiteral("<end_of_turn>"), {});
    for (const auto& m : messages) {
        marker(QStringLiteral("<|im_start|>"));
        content(m.role + QLatin1Char('\n'));
        content(m.content);
        marker(QStringLiteral("<|im_end|>"));
        content(QStringLiteral("\n"));
    }
    marker(QStringLiteral("<|im_start|>"));
    content(QStringLiteral("assistant\n"));
    return out;
}

QString LlamaModel::ChatTemplate::format(const std::vector<ChatMessage>& messages) const
{
    QString text;
    for (const auto& s : segments(messages))
        text += s.text;
    return text;
}

LlamaModel::ChatTemplate LlamaModel::chatTemplate() const
{
    const QString path = m_modelPath.toLower();
    if (path.contains(QLatin1String("gemma")))
        return {ChatTemplate::gemma};
    if (path.contains(QLatin1String("qwen")))
        return {ChatTemplate::qwen};
    return {ChatTemplate::chatml};
}

bool LlamaModel::isSingleControlToken(const QString& text) const
{
    auto tokens = tokenize(text, false, true);
    if (!tokens || tokens->size() != 1)
        return false;
    const auto attr = llama_vocab_get_attr(m_vocab, tokens->front());
    return (attr & (LLAMA_TOKEN_ATTR_CONTROL | LLAMA_TOKEN_ATTR_USER_DEFINED)) != 0;
}

bool LlamaModel::hasTemplateMarkers() const
{
    if (chatTemplate().kind == ChatTemplate::gemma)
        return isSingleControlToken(QStringLiteral("<start_of_turn>")) && isSingleControlToken(QStringLiteral("<end_of_turn>"));
    return isSingleControlToken(QStringLiteral("<|im_start|>")) && isSingleControlToken(QStringLiteral("<|im_end|>"));
}

// The GGUF's own template, applied with a placeholder for each message's content so that the
// template's text can be tokenized with control tokens while the contents stay plain text.
std::optional<std::vector<LlamaModel::PromptSegment>>
LlamaModel::ggufTemplateSegments(const std::vector<ChatMessage>& messages) const
{
    const char* tmpl = llama_model_chat_template(m_model, nullptr);
    if (!tmpl)
        return std::nullopt;
    std::vector<QByteArray> roles, placeholders;
    std::vector<llama_chat_message> chat;
    roles.reserve(messages.size());
    placeholders.reserve(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        roles.push_back(messages[i].role.toUtf8());
        placeholders.push_back(QStringLiteral("\x01QVMSG%1\x01").arg(i).toUtf8());
    }
    for (size_t i = 0; i < messages.size(); ++i)
        chat.push_back({roles[i].constData(), placeholders[i].constData()});
    std::vector<char> buffer(4096);
    int32_t n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int32_t(buffer.size()));
    if (n > int32_t(buffer.size())) {
        buffer.resize(size_t(n));
        n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int32_t(buffer.size()));
    }
    if (n < 0)
        return std::nullopt;
    const QString applied = QString::fromUtf8(buffer.data(), n);

    std::vector<PromptSegment> out;
    qsizetype at = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const QString ph = QString::fromUtf8(placeholders[i]);
        const qsizetype found = applied.indexOf(ph, at);
        if (found < 0)
            return std::nullopt; // a template that drops or rewrites a message: not usable safely
        out.push_back({applied.mid(at, found - at), true});
        out.push_back({messages[i].content, false});
        at = found + ph.size();
    }
    out.push_back({applied.mid(at), true});
    return out;
}

std::vector<LlamaModel::PromptSegment> LlamaModel::chatPromptSegments(const std::vector<ChatMessage>& messages) const
{
    const ChatTemplate tmpl = chatTemplate();
    if (!hasTemplateMarkers()) {
        if (auto own = ggufTemplateSegments(messages))
            return *own;
        // Newer Gemma files mark turns with "<|turn>" and "<turn|>"; their Jinja template is beyond
        // llama_chat_apply_template, so the same turns are written with the file's own markers.
        if (tmpl.kind == ChatTemplate::gemma && isSingleControlToken(QStringLiteral("<|turn>"))
            && isSingleControlToken(QStringLiteral("<turn|>"))) {
            std::vector<PromptSegment> thoughtOff;
            if (isSingleControlToken(QStringLiteral("<|channel>")) && isSingleControlToken(QStringLiteral("<channel|>")))
                thoughtOff = {{QStringLiteral("<|channel>"), true}, {QStringLiteral("thought\n"), false},
                              {QStringLiteral("<channel|>"), true}};
            return gemmaTurns(messages, QStringLiteral("<|turn>"), QStringLiteral("<turn|>"), thoughtOff);
        }
    }
    return tmpl.segments(messages);
}

// ---- streams -------------------------------------------------------------------------------------

LlamaStream LlamaModel::startStream(TokenBuilder build, RunParams params)
{
    changeActiveGenerations(+1);
    std::weak_ptr<LlamaModel> weak = weak_from_this();
    auto state = std::make_shared<LlamaStreamState>([weak] {
        if (auto self = weak.lock())
            self->changeActiveGenerations(-1);
    });
    // The count must drop also when the model is gone before the stream ends; the handler above
    // runs exactly once, on termination.
    std::weak_ptr<LlamaStreamState> weakState = state;
    generationPool().start([weak, weakState, build = std::move(build), params = std::move(params)] {
        auto stream = weakState.lock();
        if (!stream)
            return;
        auto self = weak.lock();
        if (!self) {
            stream->finish();
            return;
        }
        const std::stop_token stop = stream->stopToken();
        stream.reset(); // the consumer's handle alone keeps the stream open
        auto fail = [&](const LlamaError& e) {
            if (auto s = weakState.lock()) {
                LlamaStreamState::End end;
                end.reason = e.kind == LlamaError::Kind::cancelled ? LlamaStreamState::End::Reason::cancelled
                                                                   : LlamaStreamState::End::Reason::failed;
                end.error = e.description();
                end.errorKind = int(e.kind);
                end.errorCode = e.code;
                end.errorPath = e.path;
                s->finish(end);
            }
        };
        if (stop.stop_requested())
            return;
        auto tokens = build(*self);
        if (!tokens) {
            fail(tokens.error());
            return;
        }
        auto result = self->runGeneration(*tokens, params,
                                          [&](const QString& piece) {
                                              if (auto s = weakState.lock())
                                                  s->yield(piece);
                                          },
                                          stop);
        if (!result) {
            fail(result.error());
            return;
        }
        if (auto s = weakState.lock())
            s->finish();
    });
    return LlamaStream(state);
}

LlamaStream LlamaModel::completionStream(const QString& prompt, const Sampling& s, const QStringList& stop,
                                         bool reuseCache, bool tokenHealing)
{
    RunParams p{s.maxTokens, s.topK, stop, reuseCache, tokenHealing, s.temperature, s.topP, s.minP, s.repeatPenalty};
    // The prompt is outside text: control-token text in it stays plain text.
    return startStream([prompt](LlamaModel& m) { return m.tokenize(prompt, true, false); }, p);
}

bool LlamaModel::supportsFIM() const
{
    return llama_vocab_fim_pre(m_vocab) != LLAMA_TOKEN_NULL && llama_vocab_fim_mid(m_vocab) != LLAMA_TOKEN_NULL;
}

LlamaStream LlamaModel::fimCompletionStream(const QString& prefix, const QString& suffix, const Sampling& s)
{
    RunParams p{s.maxTokens, s.topK, {}, true, false, s.temperature, s.topP, s.minP, s.repeatPenalty};
    return startStream(
        [prefix, suffix](LlamaModel& m) -> std::expected<std::vector<Token>, LlamaError> {
            const Token pre = llama_vocab_fim_pre(m.m_vocab);
            const Token suf = llama_vocab_fim_suf(m.m_vocab);
            const Token mid = llama_vocab_fim_mid(m.m_vocab);
            if (pre == LLAMA_TOKEN_NULL || mid == LLAMA_TOKEN_NULL)
                return std::unexpected(LlamaError::tokenizationFailed());
            std::vector<Token> tokens;
            if (const Token bos = llama_vocab_bos(m.m_vocab); bos != LLAMA_TOKEN_NULL)
                tokens.push_back(bos);
            tokens.push_back(pre);
            auto prefixTokens = m.tokenize(prefix, false, false);
            if (!prefixTokens)
                return std::unexpected(prefixTokens.error());
            tokens.insert(tokens.end(), prefixTokens->begin(), prefixTokens->end());
            if (suf != LLAMA_TOKEN_NULL) {
                tokens.push_back(suf);
                auto suffixTokens = m.tokenize(suffix, false, false);
                if (!suffixTokens)
                    return std::unexpected(suffixTokens.error());
                tokens.insert(tokens.end(), suffixTokens->begin(), suffixTokens->end());
            }
            tokens.push_back(mid);
            return tokens;
        },
        p);
}

LlamaStream LlamaModel::chatStream(const QString& systemPrompt, const QString& userText,
                                   const QString& assistantPrefill, const Sampling& s)
{
    std::vector<ChatMessage> messages;
    if (!systemPrompt.isEmpty())
        messages.push_back({QStringLiteral("system"), systemPrompt});
    messages.push_back({QStringLiteral("user"), userText});
    RunParams p{s.maxTokens, s.topK, chatTemplate().stopSequences(), true, true, s.temperature, s.topP, s.minP, s.repeatPenalty};
    return startStream(
        [messages, assistantPrefill](LlamaModel& m) {
            auto segments = m.chatPromptSegments(messages);
            segments.push_back({assistantPrefill, false});
            return m.tokenizeSegments(segments, true);
        },
        p);
}

std::expected<QString, LlamaModel::LlamaError>
LlamaModel::generate(const std::vector<ChatMessage>& messages, int64_t maxTokens, float temperature, float topP,
                     int32_t topK, float repeatPenalty, const QStringList& stop, std::stop_token cancel)
{
    changeActiveGenerations(+1);
    QStringList stops = chatTemplate().stopSequences();
    stops += stop;
    RunParams p{maxTokens, topK, stops, false, false, temperature, topP, 0.05f, repeatPenalty};
    LlamaStream stream = startStream(
        [messages](LlamaModel& m) { return m.tokenizeSegments(m.chatPromptSegments(messages), true); }, p);

    QString text;
    {
        std::stop_callback onCancel(cancel, [&stream] { stream.cancel(); });
        while (auto piece = stream.next())
            text += *piece;
    }
    const auto end = stream.end();
    changeActiveGenerations(-1);
    if (end && end->reason == LlamaStreamState::End::Reason::failed) {
        LlamaError error;
        error.kind = LlamaError::Kind(end->errorKind);
        error.code = end->errorCode;
        error.path = end->errorPath;
        return std::unexpected(error);
    }
    for (const auto& s : stops) {
        if (s.isEmpty())
            continue;
        const qsizetype at = text.indexOf(s);
        if (at >= 0) {
            text.truncate(at);
            break;
        }
    }
    return trimmedAll(text);
}
