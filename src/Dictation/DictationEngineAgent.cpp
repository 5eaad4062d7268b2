// The mode dispatch at the end of a dictation: agent requests, selected-text transformations
// and the legacy command mode, with the cards that say what was not understood.

#include "Dictation/DictationEngine.h"

#include "System/DictationContextManager.h"
#include "Platform/LogText.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/TextProcessingSettings.h"

#include <QPointer>

using Level = DebugConsole::LogLevel;

namespace {
const QString errorCardBody = QStringLiteral(
    "\"\n\nI wasn't able to process this request. This could be because:\n\u2022 The AI model is still loading\n\u2022 There was a temporary error\n\n"
    "Please try again. You can ask me to do almost anything with the selected text - summarize, rewrite, translate, answer questions, etc.\n\n"
    "For system commands (volume, brightness), try without selecting text.");
const QString selectFirstCardBody = QStringLiteral(
    "\"\n\nThis is a text transformation command. To use it:\n\n1. Select the text you want to transform in your app\n"
    "2. Then hold your Agent hotkey and say your command\n\nText transformation commands work with selected text to rewrite, "
    "summarize, proofread, translate, and more.\n\nFor system commands (volume, brightness, open apps), no text selection is needed.");
const QString unrecognisedCardBody = QStringLiteral(
    "\"\n\nThis didn't match a command I recognize. Here's what I can do:\n\n\U0001F4CB With selected text:\n"
    "\u2022 Transform: \"summarize\", \"proofread\", \"rewrite professionally\", \"make shorter\"\n"
    "\u2022 Translate: \"translate to Spanish/French/etc.\"\n"
    "\u2022 Ask questions: \"what does this mean?\", \"explain this code\"\n\n"
    "\U0001F39B\uFE0F System controls:\n\u2022 Volume: \"volume up/down\", \"mute\", \"set volume to 50%\"\n"
    "\u2022 Brightness: \"brightness up/down\", \"dim the screen\"\n\u2022 Media: \"play/pause music\", \"next track\"\n\n"
    "\U0001F4F1 Apps & windows:\n\u2022 \"open the browser\", \"launch Notes\", \"close this window\"\n\n"
    "\U0001F4C1 File operations (select files in the file manager):\n\u2022 \"convert to PNG/PDF/MP4\", \"compress this\", \"resize to 800px\"\n\n"
    "\U0001F5A5\uFE0F System actions:\n\u2022 \"take a screenshot\", \"lock the screen\", \"sleep\"\n"
    "\u2022 \"turn on Do Not Disturb\", \"focus mode off\"\n\n"
    "\u2702\uFE0F Text editing:\n\u2022 \"copy\", \"paste\", \"undo\", \"redo\", \"select all\"\n\n"
    "\U0001F4AC To dictate text instead, use Direct mode.");
} // namespace

// ---- agent ---------------------------------------------------------------------------------------

void DictationEngine::handleAgentMode(const QString& text, std::function<void(bool)> done)
{
    if (!m_deps.agent.handleAgentMode) {
        log(QStringLiteral("Agent: request of %1 chars; agent actions are not available").arg(text.size()), Level::info, QStringLiteral("Agent"));
        return done(false);
    }
    m_deps.agent.handleAgentMode(text, std::move(done));
}

void DictationEngine::handleSelectedTextRequest(const QString& request, const QString& selectedText,
                                                std::function<void(std::optional<SelectedTextResult>)> done)
{
    log(QStringLiteral("Agent: Processing request with selected text..."), Level::info, QStringLiteral("Agent"));
    if (!m_deps.agent.handleSelectedTextRequest)
        return done(std::nullopt); // the request goes on to the general agent mode
    m_deps.agent.handleSelectedTextRequest(request, selectedText, personalizationMode(), std::move(done));
}

bool DictationEngine::isInPlaceTransformation(const QString& kind)
{
    static const QStringList shown = {"summarize", "summary", "key_points", "keypoints", "list", "table",
                                      "explain", "extract", "answer", "unsupported", "custom"};
    return !shown.contains(kind.toLower());
}

bool DictationEngine::isLikelyCommand(const QString& text)
{
    const QString lower = text.toLower();
    const QStringList words = lower.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (text.size() <= 7 && words.size() <= 2) {
        static const QStringList verbs = {"open", "play", "stop", "pause", "mute", "volume", "close", "quit"};
        bool hasVerb = false;
        for (const QString& v : verbs)
            hasVerb = hasVerb || lower.contains(v);
        if (!hasVerb)
            return false;
    }
    static const QStringList fillers = {"um", "uh", "hmm", "hm", "ah", "oh", "eh", "okay", "ok", "yeah", "yes",
                                        "no", "nope", "right", "sure", "well", "so", "like", "you know", "i mean", "actually"};
    if (fillers.contains(lower) || (words.size() == 1 && fillers.contains(words.first())))
        return false;
    static const QStringList keywords = {"open", "close", "run", "start", "stop", "play", "pause", "make", "create", "change", "set",
                                         "turn", "switch", "show", "hide", "find", "search", "get", "send", "summarize", "proofread",
                                         "rewrite", "translate", "explain", "volume", "brightness", "mute", "unmute", "help", "what",
                                         "how", "can you", "please"};
    for (const QString& k : keywords)
        if (lower.contains(k))
            return true;
    return words.size() >= 3 || text.size() > 15;
}

bool DictationEngine::isTextTransformationRequest(const QString& text)
{
    static const QStringList phrases = {"rewrite", "summarize", "summary", "proofread", "concise", "shorter", "longer", "professional",
                                        "simplify", "translate", "paraphrase", "rephrase", "fix grammar", "fix spelling", "improve",
                                        "polish", "make it", "make this", "make more", "make less", "tone", "friendly", "formal",
                                        "casual", "explain this", "what does this mean", "what is this", "key points", "bullet points",
                                        "extract"};
    const QString lower = text.toLower();
    for (const QString& p : phrases)
        if (lower.contains(p))
            return true;
    return false;
}

void DictationEngine::showCard(const QString& title, const QString& content, const std::optional<QString>& original, const QString& kind)
{
    emit resultCardRequested(title, content, original, kind);
}

void DictationEngine::dispatchAgent(const QString& processed, Done done)
{
    const QString trimmed = processed.trimmed();
    const QString selected = m_capturedContext ? m_capturedContext->selectedText.value_or(QString()) : QString();
    StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Agent request of %1 characters, %2 selected")
                                                     .arg(TextUnits::graphemeCount(trimmed)).arg(TextUnits::graphemeCount(selected)));
    QPointer<DictationEngine> self(this);
    if (!trimmed.isEmpty() && !selected.isEmpty()) {
        log(QStringLiteral("Agent: Selected text exists (%1 chars), checking for text transformation first...").arg(selected.size()),
            Level::info, QStringLiteral("Agent"));
        emit processingStatusChanged(QStringLiteral("Analyzing text transformation..."));
        handleSelectedTextRequest(processed, selected, [self, processed, selected, done](std::optional<SelectedTextResult> result) {
            if (!self)
                return;
            const QString agent = QStringLiteral("Agent");
            if (!result) {
                self->log(QStringLiteral("Agent: Not a text transformation, checking voice commands..."), Level::info, agent);
                emit self->processingStatusChanged(QStringLiteral("Analyzing command..."));
                self->handleAgentMode(processed, [self, processed, done](bool handled) {
                    if (self)
                        self->agentOutcome(handled, processed, done);
                });
                return;
            }
            const QString kind = result->kind.toLower();
            auto finish = [self, result, done] {
                self->setCurrentTranscript(result->text);
                self->finishDelivery(done);
            };
            auto showResult = [self, result, selected](const QString& title) {
                self->showCard(title, result->text, selected, result->kind);
                if (self->m_delivery.setClipboardText)
                    self->m_delivery.setClipboardText(result->text);
            };
            if (!isInPlaceTransformation(kind)) {
                self->log(QStringLiteral("Text transformation (%1) - showing in overlay").arg(result->kind), Level::success, agent);
                static const QHash<QString, QString> titles = {
                    {"summarize", "Summary"}, {"summary", "Summary"}, {"key_points", "Key Points"}, {"keypoints", "Key Points"},
                    {"list", "List"}, {"table", "Table"}, {"explain", "Explanation"}, {"extract", "Extracted Information"},
                    {"answer", "Answer"}, {"unsupported", "Cannot Perform Action"}, {"custom", "Result"}};
                showResult(titles.value(kind, QStringLiteral("Result")));
                self->log(QStringLiteral("Result shown in overlay and copied to clipboard"), Level::info, agent);
                finish();
                return;
            }
            self->log(QStringLiteral("Text transformation (%1) - replacing in place").arg(result->kind), Level::success, agent);
            if (kind == QLatin1String("compose") || kind == QLatin1String("reply")) {
                showResult(kind == QLatin1String("reply") ? QStringLiteral("Reply") : QStringLiteral("Composed Text"));
                self->log(QStringLiteral("Compose result shown in overlay and copied to clipboard"), Level::success, agent);
                finish();
                return;
            }
            if (self->m_startedFromExternalApp && self->m_targetApp) {
                self->activateTarget([self, result, finish](bool focused) {
                    if (!self)
                        return;
                    if (!focused) {
                        // Its paste would reach whatever window took the focus.
                        if (self->m_delivery.setClipboardText)
                            self->m_delivery.setClipboardText(result->text);
                        emit self->errorToastRequested(QStringLiteral("The window you dictated into was closed or did not come back to the front, so "
                                                                      "the new text is on the clipboard: paste it with Ctrl+V."),
                                                       QString(), 8);
                        finish();
                        return;
                    }
                    if (self->m_delivery.pasteText)
                        self->m_delivery.pasteText(result->text);
                    emit self->textInjected(result->text, true);
                    self->log(QStringLiteral("Transformed text injected (replaced selection)"), Level::success, QStringLiteral("Agent"));
                    finish();
                });
                return;
            }
            emit self->pendingTextReady(result->text);
            finish();
        });
        return;
    }
    emit processingStatusChanged(QStringLiteral("Analyzing command..."));
    handleAgentMode(processed, [self, processed, done](bool handled) {
        if (self)
            self->agentOutcome(handled, processed, done);
    });
}

void DictationEngine::agentOutcome(bool handled, const QString& processed, Done done)
{
    const QString agent = QStringLiteral("Agent");
    emit processingStatusChanged(std::nullopt);
    auto end = [this, done] {
        finishDelivery(done);
    };
    if (handled) {
        end();
        return;
    }
    const QString heard = QStringLiteral("I heard: \"") + processed;
    const QString selected = m_capturedContext ? m_capturedContext->selectedText.value_or(QString()) : QString();
    if (!selected.isEmpty()) {
        log(QStringLiteral("Agent: Had selected text but couldn't process command (%1 chars)").arg(processed.size()), Level::warning, agent);
        showCard(QStringLiteral("Couldn't Process Request"), heard + errorCardBody, std::nullopt, QStringLiteral("error"));
        end();
        return;
    }
    const QString trimmed = processed.trimmed();
    if (trimmed.isEmpty()) {
        log(QStringLiteral("Agent: Empty transcript, dismissing silently"), Level::info, agent);
        end();
        return;
    }
    if (!isLikelyCommand(trimmed)) {
        log(QStringLiteral("Agent: Ignoring short/unclear phrase (%1 chars)").arg(processed.size()), Level::info, agent);
        end();
        return;
    }
    if (isTextTransformationRequest(trimmed)) {
        log(QStringLiteral("Agent: Text transformation requested but no text selected (%1 chars)").arg(processed.size()), Level::warning, agent);
        showCard(QStringLiteral("Select Text First"), heard + selectFirstCardBody, std::nullopt, QStringLiteral("help"));
        end();
        return;
    }
    log(QStringLiteral("Agent: No selected text, command not recognized (%1 chars)").arg(processed.size()), Level::warning, agent);
    showCard(QStringLiteral("I didn't understand"), heard + unrecognisedCardBody, std::nullopt, QStringLiteral("help"));
    end();
}
