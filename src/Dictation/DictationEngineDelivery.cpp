// The end of a dictation: the fixed text pipeline, the personalization report and the
// delivery tail (auto-save, hand-over to the app's own field, or activation, first-letter case
// and typing or pasting in the target app).

#include "Dictation/DictationEngine.h"

#include "Dictation/SentenceCase.h"
#include "System/DictationContextManager.h"

#include "Base/FileSaveManager.h"
#include "Platform/AppPaths.h"
#include "Platform/DesktopSession.h"
#include "Platform/DesktopWaits.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/DictationHistory.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"
#include "TextProcessing/TextProcessingService.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "TextProcessing/TranscriptProcessor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

using Level = DebugConsole::LogLevel;

namespace {
QString deliveryBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString quotedLength(const QString& text) { return QStringLiteral("(%1 chars)").arg(text.size()); }
/// The text before the caret without the marks at its end that no one sees: zero-width spaces
/// and joiners, the word joiner, the no-break mark some browsers and mail clients put after each
/// emoji in their accessible text, and an embedded object's placeholder.
std::optional<QString> visibleBefore(const std::optional<QString>& before)
{
    if (!before)
        return before;
    static const QString invisible = QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF\uFFFC");
    qsizetype end = before->size();
    while (end > 0 && invisible.contains(before->at(end - 1)))
        --end;
    return before->left(end);
}
/// The text of a dictation whose rewrite was given up, with the next dictation's text after it.
QString afterHeldBack(const QString& held, const QString& text)
{
    return text.isEmpty() ? held : held + DictationEngine::joinSeparator(held, text) + DictationEngine::adaptLeadingCase(text, held);
}
} // namespace

// ---- pipeline ----------------------------------------------------------------------------------

QString DictationEngine::runTextPipeline(const QString& transcript)
{
    const Inputs inputs = m_inputs();
    const QString cleaned = TranscriptCleanup::cleanTranscript(transcript, inputs.autoPunctuation, inputs.removeFillerWords, inputs.language);
    if (cleaned != transcript)
        log(QStringLiteral("Text pipeline: %1 \u2192 %2").arg(quotedLength(transcript), quotedLength(cleaned)), Level::info);
    auto& processor = TranscriptProcessor::shared();
    QString processed = processor.replaceSpokenPunctuation(cleaned);
    processed = processor.dictionaryManager().applyCorrections(processed);
    processed = processor.snippetManager().expandVoiceTriggers(processed);
    if (processed != cleaned)
        log(QStringLiteral("Dictionary/snippet processed: ") + quotedLength(processed), Level::info);
    return processed;
}

void DictationEngine::logPersonalizationContext()
{
    const QString category = QStringLiteral("Personalization");
    if (!m_targetApp || m_targetApp->bundleIdentifier.isEmpty()) {
        log(QStringLiteral("[Personalization] No target app detected or missing bundle ID"), Level::info, category);
        return;
    }
    auto& processing = TextProcessingSettings::shared();
    const QString bundle = m_targetApp->bundleIdentifier;
    const std::optional<QString> url = m_capturedContext ? m_capturedContext->detectedURL : std::nullopt;
    AppCategory appCategory = processing.category(bundle);
    std::optional<AppPersonalization> settings;
    const auto override = m_inputs().categoryOverride;
    if (override) {
        appCategory = *override;
        if (processing.categorySettings.contains(*override))
            settings = processing.categorySettings.value(*override);
        log(QStringLiteral("[Personalization] Manual override active: ") + AppCategories::rawValue(*override), Level::info, category);
    } else if (url) {
        settings = processing.effectiveSettings(bundle, *url);
        if (const auto pattern = processing.urlPattern(*url)) {
            appCategory = pattern->category;
            log(QStringLiteral("[Personalization] URL match: %1 -> %2").arg(LogText::address(*url), AppCategories::rawValue(appCategory)), Level::info, category);
        }
    } else {
        settings = processing.settings(bundle);
    }
    log(QStringLiteral("[Personalization] Target app: ") + (m_targetApp->localizedName.isEmpty() ? bundle : m_targetApp->localizedName), Level::info, category);
    log(QStringLiteral("[Personalization] Bundle ID: ") + bundle, Level::info, category);
    if (url)
        log(QStringLiteral("[Personalization] Detected URL: browser address read, ") + LogText::address(*url), Level::info, category);
    log(QStringLiteral("[Personalization] App category: ") + AppCategories::rawValue(appCategory), Level::info, category);
    log(QStringLiteral("[Personalization] Processing enabled: ") + deliveryBoolText(settings && settings->isEnabled), Level::info, category);
    if (settings) {
        log(QStringLiteral("[Personalization] Processing mode: ") + displayName(settings->processingMode), Level::info, category);
        log(QStringLiteral("[Personalization] Tone: ") + displayName(settings->tonePreference), Level::info, category);
        if (settings->customPrompt)
            log(QStringLiteral("[Personalization] Custom prompt set (%1 chars)").arg(settings->customPrompt->size()), Level::debug, category);
    } else {
        log(QStringLiteral("[Personalization] No settings found for this app"), Level::warning, category);
    }
}

void DictationEngine::processFinalTranscript(Done done)
{
    log(QStringLiteral("Final transcript: ") + quotedLength(m_finalTranscript), Level::info);
    QString processed = runTextPipeline(m_finalTranscript);
    logPersonalizationContext();
    const bool agent = m_mode.value_or(m_inputs().transcriptionMode) == TranscriptionMode::agent;
    log(QStringLiteral("Transcription mode: ") + (agent ? QStringLiteral("Agent") : QStringLiteral("Direct")), Level::info);
    if (agent) {
        dispatchAgent(processed, std::move(done));
        return;
    }
    log(QStringLiteral("Direct mode - checking per-app personalization settings..."), Level::info);
    const QString personalization = QStringLiteral("Personalization");
    if (m_targetApp && !m_targetApp->bundleIdentifier.isEmpty()) {
        // A spoken emoji request is carried out first; the rest of the text goes on.
        const auto media = CreativeMediaService::shared().handleDictation(processed, m_targetApp->bundleIdentifier);
        if (media.action) {
            if (media.text.trimmed().isEmpty()) {
                enhanceAndDeliver(media.text, std::move(done));
                return;
            }
            processed = media.text;
        }
    }
    if (!m_targetApp || m_targetApp->bundleIdentifier.isEmpty()) {
        log(QStringLiteral("[Personalization] Direct mode: No target app - skipping personalization"), Level::info, personalization);
    } else {
        const auto& processing = TextProcessingSettings::shared();
        const QString bundle = m_targetApp->bundleIdentifier;
        if (!processing.autoProcessByApp() || !processing.isProcessingEnabled(bundle)) {
            log(QStringLiteral("[Personalization] Direct mode: AI processing disabled for this app - using fast path (no AI)"), Level::info, personalization);
        } else {
            personalizeAndDeliver(processed, bundle, std::move(done));
            return;
        }
    }
    enhanceAndDeliver(processed, std::move(done));
}

void DictationEngine::personalizeAndDeliver(const QString& processed, const QString& bundle, Done done)
{
    const QString personalization = QStringLiteral("Personalization");
    log(QStringLiteral("[Personalization] Direct mode: AI processing enabled for %1, applying personalization...")
            .arg(m_targetApp->localizedName.isEmpty() ? bundle : m_targetApp->localizedName),
        Level::info, personalization);
    std::optional<TextProcessingService::Context> context;
    if (m_capturedContext) {
        context = TextProcessingService::Context{m_capturedContext->selectedText, m_capturedContext->precedingText,
                                                 m_capturedContext->clipboardText,
                                                 m_capturedContext->selectedFiles && !m_capturedContext->selectedFiles->isEmpty()};
    }
    // Lengths only: the surrounding text is the user's.
    log(QStringLiteral("[Context] Passing to AI: hasContext=%1, precedingText=%2, selectedText=%3")
            .arg(deliveryBoolText(context && context->hasContent()),
                 context && context->precedingText ? QStringLiteral("%1 chars").arg(context->precedingText->size()) : QStringLiteral("nil"),
                 context && context->selectedText ? QStringLiteral("%1 chars").arg(context->selectedText->size()) : QStringLiteral("nil")),
        Level::info, QStringLiteral("Context"));
    QPointer<DictationEngine> self(this);
    rewriteWithDeadline(processed, [processed, bundle, context](std::function<void(const QString&)> reply) {
        TextProcessingService::shared().processWithPersonalization(processed, bundle, context, std::move(reply));
    }, [self, processed, done](const QString& result, bool rewritten) {
        if (!self)
            return;
        const QString personalization = QStringLiteral("Personalization");
        if (rewritten && result != processed) {
            self->log(QStringLiteral("[Personalization] Direct mode: Text personalized: %1 \u2192 %2").arg(quotedLength(processed), quotedLength(result)),
                      Level::success, personalization);
            self->enhanceAndDeliver(result, done);
        } else {
            if (rewritten)
                self->log(QStringLiteral("[Personalization] Direct mode: Text unchanged after personalization"), Level::info, personalization);
            self->enhanceAndDeliver(processed, done);
        }
    }, done);
}

void DictationEngine::rewriteWithDeadline(const QString& original, Rewrite rewrite, std::function<void(const QString&, bool)> deliver, Done done)
{
    // One outcome: the rewrite's answer, the deadline, or a new dictation, whichever is first.
    struct Race {
        bool settled = false;
        Clock::TimerId timer = 0;
    };
    auto race = std::make_shared<Race>();
    QPointer<DictationEngine> self(this);
    auto settle = [self, race, deliver](std::optional<QString> answer) {
        if (!self || race->settled)
            return false;
        race->settled = true;
        self->m_clock.cancel(race->timer);
        self->m_cutRewrite = nullptr;
        if (answer) {
            deliver(*answer, true);
            return true;
        }
        return true;
    };
    race->timer = m_clock.singleShot(rewriteDeadline, [self, settle, deliver, original] {
        if (!self || !settle(std::nullopt))
            return;
        self->log(QStringLiteral("The rewrite took longer than %1 s; delivering the text as it was spoken (%2 chars)")
                      .arg(rewriteDeadline.count() / 1000)
                      .arg(original.size()),
                  Level::warning, QStringLiteral("Personalization"));
        if (!std::exchange(self->m_toldRewriteTooSlow, true))
            emit self->errorToastRequested(QStringLiteral("The language model took too long to rewrite your dictation, so it was typed as you said it."),
                                           QStringLiteral("rewrite-too-slow"), 6);
        deliver(original, false);
    });
    m_cutRewrite = [self, settle, original, done] {
        if (!self || !settle(std::nullopt))
            return;
        self->log(QStringLiteral("A new dictation started while the rewrite ran; its text (%1 chars) goes in front of the next one").arg(original.size()),
                  Level::info, QStringLiteral("Personalization"));
        self->m_heldBack = std::make_pair(self->applyDictationMode(original), self->m_targetApp ? WindowKey{self->m_targetApp->processIdentifier,
                                                                                                             self->m_targetApp->windowId}
                                                                                              : WindowKey{});
        self->finishDelivery(done);
    };
    rewrite([settle](const QString& result) { settle(result); });
}

void DictationEngine::holdBackRewrite()
{
    if (auto cut = std::exchange(m_cutRewrite, nullptr))
        cut();
}

void DictationEngine::enhanceAndDeliver(const QString& text, Done done)
{
    const auto mode = m_inputs().aiEnhancement;
    if (!mode || text.isEmpty()) {
        deliverText(applyDictationMode(text), std::move(done));
        return;
    }
    static const QHash<AIEnhancementMode, std::tuple<QString, TextProcessingMode, TonePreference>> table = {
        {AIEnhancementMode::proofread, {QStringLiteral("Proofread"), TextProcessingMode::grammarOnly, TonePreference::professional}},
        {AIEnhancementMode::concise, {QStringLiteral("Make Concise"), TextProcessingMode::grammarAndTone, TonePreference::concise}},
        {AIEnhancementMode::professional, {QStringLiteral("Professional Tone"), TextProcessingMode::grammarAndTone, TonePreference::professional}},
        {AIEnhancementMode::friendly, {QStringLiteral("Friendly Tone"), TextProcessingMode::grammarAndTone, TonePreference::friendly}},
    };
    const auto [name, processing, tone] = table.value(*mode);
    log(QStringLiteral("Enhancing text with LLM (%1)...").arg(name), Level::info, QStringLiteral("AIEnhancement"));
    QPointer<DictationEngine> self(this);
    rewriteWithDeadline(text, [text, processing, tone](std::function<void(const QString&)> reply) {
        TextProcessingService::shared().processText(text, processing, tone, std::move(reply));
    }, [self, text, done](const QString& result, bool) {
        if (!self)
            return;
        const QString enhanced = result.isEmpty() ? text : result;
        if (enhanced != text)
            self->log(QStringLiteral("Text enhanced: %1 -> %2").arg(quotedLength(text), quotedLength(enhanced)), Level::success,
                      QStringLiteral("AIEnhancement"));
        self->deliverText(self->applyDictationMode(enhanced), done);
    }, done);
}

QString DictationEngine::applyDictationMode(const QString& text) const
{
    const Inputs inputs = m_inputs();
    const auto mode = dictationModeFromRawValue(inputs.dictationModeRaw);
    if (!mode || *mode == DictationMode::direct)
        return text;
    const QString composed = DictationContextManager::composeText(*mode, text, m_capturedContext, inputs.customDictationPrefix, QString());
    debug.log(QStringLiteral("Dictation mode %1 applied (%2 -> %3 chars)").arg(rawValue(*mode)).arg(text.size()).arg(composed.size()),
              Level::info, QStringLiteral("Context"));
    return composed;
}

// ---- delivery ------------------------------------------------------------------------------------

void DictationEngine::deliverText(const QString& text, Done done)
{
    const Inputs inputs = m_inputs();
    const bool commandMode = inputs.dictationModeRaw == QLatin1String("command") && inputs.commandModeEnabled;
    QPointer<DictationEngine> self(this);
    auto deliver = [self, text, done] {
        if (!self)
            return;
        if (text.isEmpty() && !self->m_heldBack) {
            self->log(QStringLiteral("No transcript to inject"), Level::warning);
            self->finishDelivery(done);
            return;
        }
        if (const auto saved = text.isEmpty() ? std::nullopt : self->autoSaveTranscript(text))
            self->log(QStringLiteral("Transcript auto-saved: ") + QFileInfo(*saved).fileName(), Level::success);
        if (self->m_noWindowInFront) {
            self->keepOnClipboard(text, done);
            return;
        }
        if (self->m_ownField) {
            self->insertIntoOwnField(text, done);
            return;
        }
        if (!self->m_startedFromExternalApp) {
            self->log(QStringLiteral("Dictation started from Quorvel - setting pending text"), Level::info);
            StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Handed %1 characters to Quorvel's own window").arg(TextUnits::graphemeCount(text)));
            emit self->pendingTextReady(text);
            self->log(QStringLiteral("Pending dictation text set for in-app insertion"), Level::success);
            self->recordDictation(text);
            self->finishDelivery(done);
            return;
        }
        const QString name = self->m_targetApp && !self->m_targetApp->localizedName.isEmpty() ? self->m_targetApp->localizedName
                                                                                              : QStringLiteral("frontmost app");
        self->log(QStringLiteral("Typing text into: ") + name, Level::info);
        self->injectIntoTargetApp(text, done);
    };
    if (commandMode && m_delivery.processCommand) {
        log(QStringLiteral("Legacy Command Mode - processing command..."), Level::info, QStringLiteral("Command"));
        m_delivery.processCommand(text, [self, deliver, done](bool executed) {
            if (!self)
                return;
            if (executed) {
                self->log(QStringLiteral("Command executed successfully"), Level::success, QStringLiteral("Command"));
                self->finishDelivery(done);
                return;
            }
            deliver();
        });
        return;
    }
    deliver();
}

void DictationEngine::keepOnClipboard(const QString& text, Done done, KeptBecause because)
{
    // A rewrite given up for this dictation goes in front of it, as it would have been typed.
    QString kept = text;
    if (auto held = std::exchange(m_heldBack, std::nullopt); held && !held->first.isEmpty())
        kept = afterHeldBack(held->first, text);
    const qsizetype n = TextUnits::graphemeCount(kept);
    struct Reason {
        QString why, toastStart;
    };
    static const QHash<KeptBecause, Reason> reasons = {
        {KeptBecause::noWindowInFront, {QStringLiteral("no window holds the keyboard focus"), QStringLiteral("No window had the keyboard focus")}},
        {KeptBecause::targetGone,
         {QStringLiteral("the window it was for is gone or did not take the focus back"),
          QStringLiteral("The window you dictated into was closed or did not come back to the front")}},
        {KeptBecause::ownFieldGone,
         {QStringLiteral("the Quorvel text field it was for is gone or no longer editable"),
          QStringLiteral("The Quorvel text field you dictated into is no longer shown")}},
    };
    const Reason& reason = reasons[because];
    const QString& why = reason.why;
    const QString& toastStart = reason.toastStart;
    if (m_delivery.setClipboardText && (!m_delivery.clipboardReachesOtherApps || m_delivery.clipboardReachesOtherApps())) {
        m_delivery.setClipboardText(kept);
        StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Kept %1 characters on the clipboard: %2").arg(n).arg(why));
        log(QStringLiteral("Not typed (%1); the text (%2 chars) is on the clipboard").arg(why).arg(n), Level::warning);
        emit errorToastRequested(toastStart + QStringLiteral(", so your dictation is on the clipboard: paste it with Ctrl+V (Ctrl+Shift+V in a terminal)."),
                                 QString(), 8);
    } else {
        StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Delivery of %1 characters not confirmed: %2").arg(n).arg(why));
        emit errorToastRequested(toastStart + QStringLiteral(", so your dictation was not typed. It is in the dictation history."), QString(), 8);
    }
    recordDictation(kept);
    finishDelivery(done);
}

void DictationEngine::insertIntoOwnField(const QString& text, Done done)
{
    QObject* field = m_ownField->data();
    const auto before = field && m_delivery.ownFieldTextBefore ? m_delivery.ownFieldTextBefore(field, precedingTextLimit) : std::nullopt;
    if (!before) {
        keepOnClipboard(text, done, KeptBecause::ownFieldGone);
        return;
    }
    // The text of a dictation whose rewrite was given up for this one goes first; it was for
    // this field too when it had no other app's window.
    QString whole = text;
    if (auto held = std::exchange(m_heldBack, std::nullopt); held && !held->first.isEmpty()) {
        if (held->second == WindowKey{})
            whole = afterHeldBack(held->first, text);
        else if (m_delivery.setClipboardText) {
            m_delivery.setClipboardText(held->first);
            emit errorToastRequested(QStringLiteral("The earlier dictation is on the clipboard: it was for another window."), QString(), 6);
        }
    }
    const QString adjusted = joinSeparator(before, whole) + adaptLeadingCase(whole, before);
    if (!m_delivery.insertIntoOwnField || !m_delivery.insertIntoOwnField(field, adjusted)) {
        keepOnClipboard(whole, done, KeptBecause::ownFieldGone);
        return;
    }
    const qsizetype n = TextUnits::graphemeCount(whole);
    StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Delivered %1 characters (inserted into Quorvel's own text field)").arg(n));
    log(QStringLiteral("Dictation inserted at the caret of Quorvel's own text field (%1 chars)").arg(n), Level::success);
    recordDictation(whole);
    finishDelivery(done);
}

std::optional<QString> DictationEngine::autoSaveTranscript(const QString& text)
{
    const auto path = FileSaveManager::shared().autoSaveTranscript(text, std::nullopt, m_deps.transcriptsFolder, &debug);
    if (path)
        m_lastSaved = path;
    return path;
}

void DictationEngine::injectIntoTargetApp(const QString& text, Done done)
{
    QPointer<DictationEngine> self(this);
    auto afterActivation = [self, text, done](bool focused) {
        if (!self)
            return;
        // Keys sent now would reach whatever window took the focus (Quorvel's own included).
        if (!focused) {
            self->keepOnClipboard(text, done, KeptBecause::targetGone);
            return;
        }
        // Race the text before the caret against the time limit: the first answer wins.
        struct Race {
            bool settled = false;
            Clock::TimerId timer = 0;
        };
        auto race = std::make_shared<Race>();
        const WindowKey window = self->m_targetApp ? WindowKey{self->m_targetApp->processIdentifier, self->m_targetApp->windowId} : WindowKey{};
        // A Wayland client learns no other client's windows: there the app's process stands for
        // its window.
        const bool windowKnown = window.second || (window.first > 0 && DesktopSession::current().isWayland());
        auto settle = [self, race, text, done, window, windowKnown](std::optional<QString> preceding) {
            if (!self || race->settled)
                return;
            race->settled = true;
            if (race->timer)
                self->m_clock.cancel(race->timer);
            // Where the field can't be read (a terminal), this app's last delivery into the
            // same window tells what the caret follows.
            std::optional<QString> before = preceding;
            if (!before && windowKnown && self->m_lastDeliveryEnd.contains(window))
                before = self->m_lastDeliveryEnd.value(window);
            QString adjusted;
            qsizetype separator = 0; // the space in front counts to neither typing nor pasting
            // The text of a dictation whose rewrite was given up for this one goes first.
            if (auto held = std::exchange(self->m_heldBack, std::nullopt); held && !held->first.isEmpty()) {
                if (held->second == window || !windowKnown) {
                    adjusted = joinSeparator(before, held->first);
                    separator = adjusted.size();
                    adjusted += adaptLeadingCase(held->first, before);
                    before = held->first;
                } else if (self->m_delivery.setClipboardText) {
                    self->m_delivery.setClipboardText(held->first);
                    emit self->errorToastRequested(QStringLiteral("The earlier dictation is on the clipboard: it was for another window."), QString(), 6);
                }
            }
            if (!text.isEmpty()) {
                const QString join = joinSeparator(before, text);
                if (adjusted.isEmpty())
                    separator = join.size();
                adjusted += join + adaptLeadingCase(text, before);
            }
            const qsizetype n = TextUnits::graphemeCount(adjusted) - separator;
            // Emoji and other pictographs are on no keyboard layout's keys: on X11 they are
            // typed on keycodes lent for the moment, which some apps drop without a word. A text
            // with one is pasted there, and a paste counts only once the app has fetched it. (On
            // Wayland the route itself says what it can type: the virtual keyboard brings a
            // keymap of its own, the desktop's routes paste what their keymap lacks.)
            const bool pictographs = !DesktopSession::current().isWayland() && TextUnits::hasPictographs(adjusted);
            const bool paste = n > pasteThreshold || pictographs;
            if (paste && n <= pasteThreshold)
                self->log(QStringLiteral("Using paste method for text with emoji or other pictographs (%1 chars)").arg(n), Level::info);
            else if (paste)
                self->log(QStringLiteral("Using paste method for long text (%1 chars)").arg(n), Level::info);
            else
                self->log(QStringLiteral("Using character-by-character typing (%1 chars)").arg(n), Level::info);
            auto delivered = [self, adjusted, text, done, window, windowKnown, paste, n](std::expected<QString, QString> result) {
                if (!self)
                    return;
                if (result) {
                    if (windowKnown)
                        self->m_lastDeliveryEnd.insert(window, adjusted.right(8));
                    StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Delivered %1 characters (%2)").arg(n).arg(*result));
                    self->log(QStringLiteral("Text injection initiated"), Level::success);
                } else {
                    StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Delivery of %1 characters not confirmed: %2").arg(n).arg(result.error()));
                    self->log(QStringLiteral("Text delivery failed: ") + result.error(), Level::error);
                    emit self->errorToastRequested(result.error(), QString(), 8);
                }
                emit self->textInjected(adjusted, paste);
                self->recordDictation(text);
                self->finishDelivery(done);
            };
            // The field was read meanwhile: the window may have gone since the activation.
            self->whenTargetFocused([self, adjusted, paste, delivered, kept = adjusted.mid(separator), done](bool focused) {
                if (!self)
                    return;
                if (!focused) {
                    self->keepOnClipboard(kept, done, KeptBecause::targetGone);
                    return;
                }
                if (self->m_delivery.deliver) {
                    self->m_delivery.deliver(adjusted, paste, delivered);
                    return;
                }
                if (paste && self->m_delivery.pasteText)
                    self->m_delivery.pasteText(adjusted);
                else if (!paste && self->m_delivery.typeText)
                    self->m_delivery.typeText(adjusted);
                delivered(paste ? QStringLiteral("pasted") : QStringLiteral("typed"));
            });
        };
        if (!self->m_targetApp || !self->m_delivery.precedingText) {
            settle(std::nullopt);
            return;
        }
        race->timer = self->m_clock.singleShot(precedingTextTimeout, [settle] { settle(std::nullopt); });
        auto fetch = self->m_delivery.precedingText;
        const auto target = self->m_targetApp;
        DesktopWaits::pool().start([self, fetch, target, settle] {
            const auto preceding = fetch(target, precedingTextLimit);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [settle, preceding] { settle(preceding); }, Qt::QueuedConnection);
        });
    };
    if (m_targetApp) {
        log(QStringLiteral("Activating target app before text injection..."), Level::info);
        activateTarget(afterActivation);
        return;
    }
    afterActivation(true);
}

void DictationEngine::activateTarget(std::function<void(bool)> then)
{
    if (!m_delivery.holdsFocus) {
        if (m_delivery.activate)
            m_delivery.activate(*m_targetApp);
        m_clock.singleShot(activationWait, [then = std::move(then)] { then(true); });
        return;
    }
    // The window manager's answer is the focus itself: the keys go out as soon as the target
    // holds it (at once when it never lost it). A target that never gets it back (its window
    // closed, or the window manager keeps another in front) gets no key at all. On Wayland the
    // desktop's word is its app in front, where it names one (`holdsFocus`).
    QPointer<DictationEngine> self(this);
    DesktopWaits::pool().start([self, target = *m_targetApp, activate = m_delivery.activate, holdsFocus = m_delivery.holdsFocus,
                                          gone = m_delivery.targetGone, then = std::move(then)] {
        QElapsedTimer waited;
        waited.start();
        bool focused = holdsFocus(target);
        const bool activated = !focused;
        if (activated) {
            if (activate)
                activate(target);
            // Whether the window is gone is asked every 100 ms (it costs several round trips).
            for (int i = 0; !(focused = holdsFocus(target)) && waited.elapsed() < focusReturnWait.count(); ++i) {
                if (gone && i % 20 == 0 && gone(target))
                    break;
                QThread::msleep(5);
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, then, focused, activated, ms = waited.elapsed()] {
            // How long a window brought back takes on this desktop, for the log.
            if (activated)
                StdoutLog::line(QStringLiteral("Dictation"), focused ? QStringLiteral("The target window holds the focus again after %1 ms").arg(ms)
                                                                     : QStringLiteral("The target window did not hold the focus within %1 ms").arg(ms));
            if (self)
                then(focused);
        }, Qt::QueuedConnection);
    });
}

void DictationEngine::whenTargetFocused(std::function<void(bool)> then)
{
    if (!m_targetApp || !m_delivery.holdsFocus) {
        then(true);
        return;
    }
    QPointer<DictationEngine> self(this);
    DesktopWaits::pool().start([self, target = *m_targetApp, holdsFocus = m_delivery.holdsFocus, then = std::move(then)] {
        const bool focused = holdsFocus(target);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, then, focused] {
            if (self)
                then(focused);
        }, Qt::QueuedConnection);
    });
}

QString DictationEngine::joinSeparator(const std::optional<QString>& given, const QString& text)
{
    const auto before = visibleBefore(given);
    if (!before || before->isEmpty() || text.isEmpty())
        return {};
    const QChar last = before->back();
    const QChar first = text.front();
    static const QString closing = QStringLiteral(".,;:!?)]}\"'\u00BB\u201D\u2019\u2026");
    if (first.isSpace() || QStringLiteral(".,;:!?)]}\u2026").contains(first))
        return {};
    if (last.isLetterOrNumber() || last == QLatin1Char('_') || last.isMark() || closing.contains(last) || last.isLowSurrogate())
        return QStringLiteral(" ");
    return {};
}

QString DictationEngine::adaptLeadingCase(const QString& text, const std::optional<QString>& precedingText)
{
    return sentenceCaseToContext(text, visibleBefore(precedingText));
}

void DictationEngine::recordDictation(const QString& text)
{
    TextProcessingSettings::shared().addDictationSample(text);
    std::optional<QString> app;
    if (m_targetApp && !m_targetApp->localizedName.isEmpty())
        app = m_targetApp->localizedName;
    DictationHistory::shared().addEntry(text, app);
}

void DictationEngine::finishDelivery(const Done& done)
{
    m_delivering = false;
    m_capturedContext.reset();
    emit capturedContextChanged(std::nullopt);
    m_targetApp.reset();
    m_startedFromExternalApp = false;
    m_noWindowInFront = false;
    m_ownField.reset();
    m_mode.reset();
    if (done)
        done();
    // A dictation recorded meanwhile goes next.
    startNextWaiting();
}

TonePreference DictationEngine::personalizationMode() const
{
    if (!m_targetApp || m_targetApp->bundleIdentifier.isEmpty())
        return TonePreference::professional;
    auto& processing = TextProcessingSettings::shared();
    const auto it = processing.categorySettings.constFind(processing.category(m_targetApp->bundleIdentifier));
    if (it != processing.categorySettings.constEnd() && it->isEnabled)
        return it->tonePreference;
    return TonePreference::professional;
}
