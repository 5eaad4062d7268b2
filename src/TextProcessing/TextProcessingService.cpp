#include "TextProcessing/TextProcessingService.h"

#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"
#include "Models/ModelDefinition.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

namespace {
using Level = DebugConsole::LogLevel;
const QString kPersonalization = QStringLiteral("Personalization");
const QString kProcessing = QStringLiteral("TextProcessing");

QString trimmed(const QString& text) { return text.trimmed(); }
qsizetype chars(const QString& text) { return TextUnits::graphemeCount(text); }
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }
} // namespace

QString TextProcessingService::Failure::description() const
{
    switch (error) {
    case Error::modelDownloadFailed:
        return QStringLiteral("Failed to download AI model: %1. Please select a different model or try again.").arg(message);
    case Error::processingFailed: return QStringLiteral("Text processing failed: ") + message;
    case Error::modelNotDownloaded: return QStringLiteral("Required AI model is not downloaded");
    case Error::noModelConfigured:
        return QStringLiteral("No AI model configured. Please select an AI model in Settings \u2192 Models.");
    }
    return {};
}

bool TextProcessingService::Context::hasContent() const
{
    return present(selectedText) || present(precedingText) || present(clipboardText) || hasSelectedFiles;
}

QString TextProcessingService::Context::logDescription() const
{
    return QStringLiteral("selected %1 chars, preceding %2 chars, clipboard %3 chars%4")
        .arg(selectedText.value_or(QString()).size())
        .arg(precedingText.value_or(QString()).size())
        .arg(clipboardText.value_or(QString()).size())
        .arg(hasSelectedFiles ? QStringLiteral(", files selected") : QString());
}

TextProcessingService::TextProcessingService(InputsSource inputs, TextProcessingSettings* settings, Acquire acquire, QObject* parent)
    : QObject(parent)
    , m_inputs(inputs ? std::move(inputs) : InputsSource([] {
        return Inputs{SettingsStore::shared().value(Settings::selectedLLMModel), {}};
    }))
    , m_settings(settings ? settings : &TextProcessingSettings::shared())
    , m_acquire(std::move(acquire))
{
}

TextProcessingService& TextProcessingService::shared()
{
    return SharedRegistry::get<TextProcessingService>();
}

void TextProcessingService::log(const QString& message, Level level, const QString& category) const
{
    DebugConsole::shared().log(message, level, category);
}

void TextProcessingService::setProcessing(bool on)
{
    if (m_isProcessing == on)
        return;
    m_isProcessing = on;
    emit isProcessingChanged(on);
}

void TextProcessingService::setModelLoading(bool loading)
{
    m_isModelLoading = loading;
    m_loadingProgress = loading ? QStringLiteral("Loading AI model\u2026") : QString();
    emit modelLoadingChanged(m_isModelLoading, m_loadingProgress);
}

// ---- public operations -----------------------------------------------------------------------

void TextProcessingService::processWithPersonalization(const QString& text, const QString& bundleId,
                                                       const std::optional<Context>& context, Reply reply)
{
    log(QStringLiteral("[Personalization] Starting text processing for bundleId: ") + bundleId, Level::info, kPersonalization);
    if (!m_settings->isProcessingEnabled(bundleId)) {
        log(QStringLiteral("[Personalization] SKIPPED: Processing disabled for app: ") + bundleId, Level::info, kPersonalization);
        return reply(text);
    }
    const auto p = m_settings->settings(bundleId);
    if (!p) {
        log(QStringLiteral("[Personalization] SKIPPED: No settings found for app: ") + bundleId, Level::warning, kPersonalization);
        return reply(text);
    }
    if (p->processingMode == TextProcessingMode::none) {
        log(QStringLiteral("[Personalization] SKIPPED: Processing mode is 'none' for app: ") + bundleId, Level::info, kPersonalization);
        return reply(text);
    }
    if (chars(text) <= 2) {
        log(QStringLiteral("[Personalization] SKIPPED: Text too short (%1 chars)").arg(chars(text)), Level::info, kPersonalization);
        return reply(text);
    }
    setProcessing(true);
    log(QStringLiteral("[Personalization] APPLYING personalization for ") + bundleId, Level::success, kPersonalization);
    log(QStringLiteral("[Personalization] Category: ") + AppCategories::rawValue(p->category), Level::info, kPersonalization);
    log(QStringLiteral("[Personalization] Mode: ") + displayName(p->processingMode), Level::info, kPersonalization);
    log(QStringLiteral("[Personalization] Tone: ") + displayName(p->tonePreference), Level::info, kPersonalization);
    log(QStringLiteral("[Personalization] UseContext: ") + (p->useContext ? QStringLiteral("true") : QStringLiteral("false")),
        Level::info, kPersonalization);
    log(QStringLiteral("[Personalization] Input text: %1 chars").arg(chars(text)), Level::debug, kPersonalization);

    const std::optional<Context> c = p->useContext ? context : std::nullopt;
    if (c && c->hasContent())
        log(QStringLiteral("[Personalization] Context included: ") + c->logDescription(), Level::info, kPersonalization);
    else if (context && !p->useContext)
        log(QStringLiteral("[Personalization] Context available but disabled for this category"), Level::info, kPersonalization);

    const QString prompt = prependKnownEntities(buildPersonalizationPrompt(*p, c), bundleId);
    log(QStringLiteral("[Personalization] Prompt built (%1 chars)").arg(chars(prompt)), Level::debug, kPersonalization);
    log(QStringLiteral("Processing text for %1 with mode: %2").arg(bundleId, displayName(p->processingMode)), Level::info, kProcessing);

    QPointer<TextProcessingService> self(this);
    processWithPrompt(text, prompt, [self, text, bundleId, reply](std::expected<QString, Failure> out) {
        if (!self)
            return reply(text);
        if (!out) {
            self->m_lastError = out.error();
            self->log(QStringLiteral("[Personalization] Text processing FAILED: ") + out.error().description(), Level::error, kPersonalization);
            self->setProcessing(false);
            return reply(text);
        }
        self->log(QStringLiteral("[Personalization] Text processed successfully"), Level::success, kPersonalization);
        self->log(QStringLiteral("[Personalization] Output text: %1 chars").arg(chars(*out)), Level::info, kPersonalization);
        if (*out == text)
            self->log(QStringLiteral("[Personalization] Text unchanged after processing"), Level::warning, kPersonalization);
        else
            self->log(QStringLiteral("[Personalization] Text was modified by personalization"), Level::success, kPersonalization);
        emit self->personalizationSucceeded(*out, bundleId);
        self->setProcessing(false);
        reply(*out);
    });
}

QString TextProcessingService::prependKnownEntities(const QString& prompt, const QString& bundleId) const
{
    const Inputs inputs = m_inputs();
    if (!inputs.knownEntitiesSection)
        return prompt;
    const QString section = inputs.knownEntitiesSection(bundleId);
    return section.isEmpty() ? prompt : section + QStringLiteral("\n\n") + prompt;
}

void TextProcessingService::processText(const QString& text, TextProcessingMode mode, TonePreference tone, Reply reply)
{
    if (mode == TextProcessingMode::none || chars(text) <= 2)
        return reply(text);
    setProcessing(true);
    processWithPrompt(text, buildPrompt(mode, tone), finishing(text, std::move(reply)));
}

void TextProcessingService::processWithCustomPrompt(const QString& text, TextProcessingMode mode, TonePreference tone,
                                                    const std::optional<QString>& customPrompt, Reply reply)
{
    if (chars(text) < 3)
        return reply(text);
    setProcessing(true);
    const QString prompt = customPrompt ? *customPrompt : buildPrompt(mode, tone);
    processWithPrompt(text, prompt, finishing(text, std::move(reply)));
}

TextProcessingService::Done TextProcessingService::finishing(const QString& text, Reply reply)
{
    QPointer<TextProcessingService> self(this);
    return [self, text, reply](std::expected<QString, Failure> out) {
        if (self && !out) {
            self->m_lastError = out.error();
            self->log(QStringLiteral("Text processing failed: ") + out.error().description(), Level::error, kProcessing);
        }
        if (self)
            self->setProcessing(false);
        reply(out ? *out : text);
    };
}

// ---- engines ---------------------------------------------------------------------------------

void TextProcessingService::processWithPrompt(const QString& text, const QString& prompt, Done done)
{
    // No system on-device model on this platform: the local model is the engine.
    processWithLocalLLM(text, prompt, std::move(done));
}

void TextProcessingService::acquireModel(std::function<void(ModelResult)> done)
{
    if (m_acquire)
        return m_acquire(std::move(done));
    const auto def = ModelDefinition::find(m_inputs().selectedLLMModel);
    if (!def || !def->ggufFilename || def->ggufFilename->isEmpty())
        return done(std::unexpected(Failure{Error::noModelConfigured, {}}));
    auto& cache = LlamaContainerCache::shared();
    const bool wasLoaded = cache.loadedModelIds().contains(def->id);
    if (!wasLoaded)
        setModelLoading(true);
    QPointer<TextProcessingService> self(this);
    cache.loadModel(def->id, [self, wasLoaded, done](const LlamaContainerCache::LoadResult& result) {
        if (self && !wasLoaded)
            self->setModelLoading(false);
        if (result)
            return done(*result);
        if (self)
            self->log(QStringLiteral("Failed to acquire LLM model: ") + LlamaContainerCache::describe(result.error()), Level::error, kProcessing);
        done(std::unexpected(Failure{Error::modelNotDownloaded, {}}));
    });
}

void TextProcessingService::processWithLocalLLM(const QString& text, const QString& prompt, Done done)
{
    QPointer<TextProcessingService> self(this);
    acquireModel([self, text, prompt, done](ModelResult model) {
        if (!self)
            return done(std::unexpected(Failure{Error::processingFailed, QStringLiteral("cancelled")}));
        if (!model) {
            self->emitModelSelector(model.error());
            return done(std::unexpected(model.error().error == Error::noModelConfigured
                                            ? model.error()
                                            : Failure{Error::modelDownloadFailed, model.error().description()}));
        }
        const QString full = localPrompt(prompt, text);
        self->log(QStringLiteral("Sending text to local LLM for processing..."), Level::debug, kProcessing);
        std::shared_ptr<LlamaModel> llama = *model;
        // Generation runs off the main thread; the answer comes back to it.
        WorkPool::instance()->start([self, llama, full, text, done] {
            // The outside text goes in as plain text: nothing in it is read as a control token.
            const auto out = llama->generate({LlamaModel::ChatMessage{QStringLiteral("user"), full}}, 512, 0.3f, 0.9f, 40, 1.05f);
            const std::expected<QString, QString> answer = out ? std::expected<QString, QString>(*out)
                                                               : std::unexpected(out.error().description());
            QMetaObject::invokeMethod(
                qApp,
                [self, answer, text, done] {
                    if (self)
                        self->markModelUsed();
                    if (!answer)
                        return done(std::unexpected(Failure{Error::processingFailed, answer.error()}));
                    done(parseResponse(*answer, text));
                },
                Qt::QueuedConnection);
        });
    });
}

void TextProcessingService::emitModelSelector(const Failure& failure)
{
    if (failure.error == Error::noModelConfigured)
        log(QStringLiteral("No LLM model configured - showing model selector"), Level::error, kProcessing);
    else
        log(QStringLiteral("Model download/load failed: %1 - showing model selector").arg(failure.description()), Level::error, kProcessing);
    emit modelSelectorRequested();
}

void TextProcessingService::markModelUsed()
{
    if (m_acquire)
        return;
    if (const auto def = ModelDefinition::find(m_inputs().selectedLLMModel); def && def->ggufFilename)
        LlamaContainerCache::shared().markUsed(def->id);
}

// ---- prompts ---------------------------------------------------------------------------------

QString TextProcessingService::toneInstruction(TonePreference tone)
{
    switch (tone) {
    case TonePreference::casual: return QStringLiteral("Use a relaxed, conversational tone.");
    case TonePreference::friendly: return QStringLiteral("Use a warm, approachable tone.");
    case TonePreference::professional: return QStringLiteral("Use a professional, businesslike tone.");
    case TonePreference::formal: return QStringLiteral("Use a formal, respectful tone.");
    case TonePreference::concise: return QStringLiteral("Keep the text brief and to the point.");
    case TonePreference::technical: return QStringLiteral("Use precise technical language.");
    }
    return {};
}

QString TextProcessingService::rulesBlock(TextProcessingMode mode)
{
    switch (mode) {
    case TextProcessingMode::grammarOnly:
        return QStringLiteral("\n## Rules\n- ONLY fix grammar and spelling errors\n- Do NOT change the meaning, tone, or style\n"
                              "- Do NOT add or remove information\n- Keep contractions and casual language if present\n"
                              "- Preserve the original voice and personality");
    case TextProcessingMode::grammarAndTone:
        return QStringLiteral("\n## Rules\n- Fix grammar and spelling errors\n- Adjust the tone as specified above\n"
                              "- Maintain the core message and meaning\n- Improve clarity where possible");
    case TextProcessingMode::fullRewrite:
        return QStringLiteral("\n## Rules\n- Rewrite the text for clarity and professionalism\n"
                              "- Preserve the original meaning and key information\n- Improve sentence structure and flow\n"
                              "- Make it polished and publication-ready");
    case TextProcessingMode::none:
    case TextProcessingMode::customPrompt: return {};
    }
    return {};
}

QString TextProcessingService::buildPrompt(TextProcessingMode mode, TonePreference tone)
{
    switch (mode) {
    case TextProcessingMode::none: return {};
    case TextProcessingMode::grammarOnly:
        return QStringLiteral("You are a grammar and spelling correction assistant.\nFix grammar and spelling errors in the following text.\n"
                              "Do not change the meaning, tone, or style.\nKeep the response concise and natural.");
    case TextProcessingMode::grammarAndTone:
        return QStringLiteral("You are a writing assistant.\nFix grammar and spelling in the following text.\nAdjust the tone to be %1.\n"
                              "Keep the core message intact.")
            .arg(displayName(tone).toLower());
    case TextProcessingMode::fullRewrite:
        return QStringLiteral("You are a professional writing assistant.\nRewrite the following text for clarity and professionalism.\n%1\n"
                              "Preserve the original meaning while improving the prose.")
            .arg(toneInstruction(tone));
    case TextProcessingMode::customPrompt: return QStringLiteral("Process the following text according to user preferences.");
    }
    return {};
}

QString TextProcessingService::buildPersonalizationPrompt(const AppPersonalization& p, const std::optional<Context>& c) const
{
    if (p.processingMode == TextProcessingMode::none)
        return {};
    QString prompt;
    if (const QString about = trimmed(m_settings->globalUserContext()); !about.isEmpty())
        prompt += QStringLiteral("## About the User\n") + TextUnits::prefixGraphemes(about, 400) + QStringLiteral("\n");
    prompt += p.effectivePrompt();
    prompt += QStringLiteral("\n\n") + toneInstruction(p.tonePreference);
    prompt += rulesBlock(p.processingMode);
    if (c && c->hasContent()) {
        prompt += QStringLiteral("\n\n## Context");
        if (present(c->precedingText)) {
            const QString& t = *c->precedingText;
            prompt += QStringLiteral("\nHere is the text that precedes the cursor (for context only - DO NOT include this in your output):\n---\n")
                + (chars(t) > 400 ? QStringLiteral("...") : QString()) + TextUnits::suffixGraphemes(t, 400)
                + QStringLiteral("\n---\nUse this ONLY to match style and tone. Your output should ONLY be the processed version of the dictated text.\n"
                                 "DO NOT repeat, reference, or include ANY of the preceding text in your response.");
        }
        if (present(c->selectedText)) {
            const QString& t = *c->selectedText;
            prompt += QStringLiteral("\nThe user has this text selected (for context only - DO NOT include in output):\n---\n")
                + TextUnits::prefixGraphemes(t, 500) + (chars(t) > 500 ? QStringLiteral("...") : QString())
                + QStringLiteral("\n---\nUse this ONLY to understand context and match style. Output ONLY the processed dictated text.");
        }
        if (present(c->clipboardText)) {
            const QString& t = *c->clipboardText;
            prompt += QStringLiteral("\nThe user's clipboard contains: \"") + TextUnits::prefixGraphemes(t, 200)
                + (chars(t) > 200 ? QStringLiteral("...") : QString())
                + QStringLiteral("\"\nThis may be relevant to what they're dictating.");
        }
    }
    return prompt;
}

QString TextProcessingService::localPrompt(const QString& prompt, const QString& text)
{
    return prompt + QStringLiteral("\n\n## Input Text\n") + text
        + QStringLiteral("\n\n## Output Format\n"
                         "Return your response as a JSON object with a single \"result\" field containing ONLY the processed text.\n"
                         "Example: {\"result\": \"your processed text here\"}\n\n"
                         "Do not include any explanations, commentary, or extra fields. Just the JSON object.\n\n"
                         "JSON Response:");
}

// ---- answers ---------------------------------------------------------------------------------

QString TextProcessingService::parseResponse(const QString& response, const QString& input)
{
    const QString t = trimmed(response);
    if (const auto r = extractJSONResult(t)) {
        DebugConsole::shared().log(QStringLiteral("[Personalization] Successfully parsed JSON response"), Level::success, kPersonalization);
        return *r;
    }
    DebugConsole::shared().log(QStringLiteral("[Personalization] JSON parsing failed, falling back to text cleaning"), Level::info, kPersonalization);
    return cleanResponse(t, input);
}

std::optional<QString> TextProcessingService::extractJSONResult(const QString& text)
{
    const qsizetype a = text.indexOf(QLatin1Char('{'));
    const qsizetype b = text.lastIndexOf(QLatin1Char('}'));
    if (a < 0 || b < 0 || a >= b) {
        DebugConsole::shared().log(QStringLiteral("[Personalization] No JSON braces found in response"), Level::debug, kPersonalization);
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(a, b - a + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        DebugConsole::shared().log(QStringLiteral("[Personalization] JSON parsing error: ") + error.errorString(), Level::debug, kPersonalization);
        return std::nullopt;
    }
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    if (!doc.isObject() || !result.isString())
        return std::nullopt;
    const QString r = trimmed(result.toString());
    if (r.isEmpty())
        return std::nullopt;
    return r;
}

QString TextProcessingService::cleanResponse(const QString& text, const QString& input)
{
    static const QStringList echoes = {
        QStringLiteral("## Rules"), QStringLiteral("## Input Text"), QStringLiteral("## Output Instructions"),
        QStringLiteral("## Output Format"), QStringLiteral("## Processed Text"), QStringLiteral("Return ONLY the processed text"),
        QStringLiteral("Return your response as a JSON"), QStringLiteral("Do not include any explanations"),
        QStringLiteral("- ONLY fix grammar"), QStringLiteral("- Do NOT change the meaning")};
    for (const QString& echo : echoes) {
        if (text.contains(echo)) {
            DebugConsole::shared().log(QStringLiteral("[Personalization] LLM returned prompt template - using original"), Level::warning, kPersonalization);
            return input;
        }
    }
    static const QStringList openings = {
        QStringLiteral("Here is the processed text:"), QStringLiteral("Here's the processed text:"), QStringLiteral("Processed text:"),
        QStringLiteral("Output:"), QStringLiteral("Result:"), QStringLiteral("Sure!"), QStringLiteral("Sure,"),
        QStringLiteral("Of course!"), QStringLiteral("Of course,")};
    QString t = text;
    for (const QString& opening : openings)
        if (t.toLower().startsWith(opening.toLower()))
            t = trimmed(t.mid(opening.size()));
    if (t.isEmpty()) {
        DebugConsole::shared().log(QStringLiteral("[Personalization] Empty response after cleaning - using original"), Level::warning, kPersonalization);
        return input;
    }
    return t;
}

#include "moc_TextProcessingService.cpp"
