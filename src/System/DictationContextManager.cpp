#include "System/DictationContextManager.h"

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "System/BrowserURLDetector.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
using Level = DebugConsole::LogLevel;
}

DictationContextManager::DictationContextManager(QObject* parent)
    : QObject(parent)
{
}

DictationContextManager& DictationContextManager::shared() { return SharedRegistry::get<DictationContextManager>(); }

void DictationContextManager::log(const QString& message, int level)
{
    DebugConsole::shared().log(message, DebugConsole::LogLevel(level), QStringLiteral("Context"));
}

void DictationContextManager::captureContext(bool includeSelectedText, bool includePrecedingText, bool includeClipboard,
                                             std::optional<TextAccessibilityHelper::TargetApp> given,
                                             std::function<void(DictationContext)> done)
{
    log(QStringLiteral("Capturing dictation context (precedingText: %1)...").arg(includePrecedingText ? QStringLiteral("true") : QStringLiteral("false")),
        int(Level::info));
    const std::optional<TextAccessibilityHelper::TargetApp> target = given ? given : TextAccessibilityHelper::frontmostApplication();
    const QString targetName = target && !target->localizedName.isEmpty() ? target->localizedName : QString();
    log(QStringLiteral("Target app for context: %1 (provided: %2)")
            .arg(targetName.isEmpty() ? QStringLiteral("none") : targetName, given ? QStringLiteral("true") : QStringLiteral("false")),
        int(Level::info));

    auto context = std::make_shared<DictationContext>();
    context->targetApp = target;
    if (target && !target->bundleIdentifier.isEmpty())
        context->targetAppBundleId = target->bundleIdentifier;
    context->captureTime = Clock::shared().now();
    const QString unknown = targetName.isEmpty() ? QStringLiteral("unknown") : targetName;

    // The rest runs after the selected-text read, which may wait for an activation or a copy.
    auto rest = [this, context, target, includePrecedingText, includeClipboard, unknown, done] {
        if (includePrecedingText && target) {
            context->precedingText = TextAccessibilityHelper::getPrecedingText(target, 500);
            if (context->precedingText)
                log(QStringLiteral("Captured preceding text (%1 chars)").arg(TextUnits::graphemeCount(*context->precedingText)), int(Level::debug));
            else
                log(QStringLiteral("No preceding text captured from ") + unknown, int(Level::debug));
        } else if (includePrecedingText) {
            log(QStringLiteral("No preceding text captured from ") + unknown, int(Level::debug));
        }
        if (includeClipboard) {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            if (mime && mime->hasText()) {
                context->clipboardText = mime->text();
                log(QStringLiteral("Captured clipboard (%1 chars)").arg(TextUnits::graphemeCount(*context->clipboardText)), int(Level::debug));
            }
        }
        if (context->targetAppBundleId && BrowserURLDetector::isSupportedBrowser(*context->targetAppBundleId)) {
            context->detectedURL = BrowserURLDetector::shared().detectURL(*target);
            if (context->detectedURL)
                log(QStringLiteral("Detected browser URL: ") + LogText::address(*context->detectedURL), int(Level::info));
        }
        log(QStringLiteral("Context captured: ") + (context->hasContent() ? QStringLiteral("has content") : QStringLiteral("empty")), int(Level::info));
        done(*context);
    };

    if (includeSelectedText && target) {
        TextAccessibilityHelper::getSelectedText(target, [this, context, unknown, rest](std::optional<QString> text) {
            context->selectedText = text;
            if (text)
                log(QStringLiteral("Captured selected text (%1 chars)").arg(TextUnits::graphemeCount(*text)), int(Level::debug));
            else
                log(QStringLiteral("No selected text captured from ") + unknown, int(Level::debug));
            rest();
        });
        return;
    }
    if (includeSelectedText)
        log(QStringLiteral("No selected text captured from ") + unknown, int(Level::debug));
    rest();
}

QString DictationContextManager::composeText(DictationMode mode, const QString& transcript, const std::optional<DictationContext>& context,
                                             const QString& prefix, const QString& suffix)
{
    const QString text = transcript.trimmed();
    if (text.isEmpty())
        return {};
    switch (mode) {
    case DictationMode::direct:
    case DictationMode::replace:
    case DictationMode::command:
        return text;
    case DictationMode::append:
        if (context && context->selectedText && !context->selectedText->isEmpty())
            return *context->selectedText + QLatin1Char(' ') + text;
        return text;
    case DictationMode::email: {
        const QStringList graphemes = TextUnits::graphemes(text);
        QString out = graphemes.front().toUpper() + text.mid(graphemes.front().size());
        static const QString closing = QStringLiteral(".!?:;");
        if (!closing.contains(out.back()))
            out += QLatin1Char('.');
        return out;
    }
    case DictationMode::code:
        return QStringLiteral("// ") + text;
    case DictationMode::custom: {
        QString out;
        if (!prefix.isEmpty())
            out = prefix + QLatin1Char(' ');
        out += text;
        if (!suffix.isEmpty())
            out += QLatin1Char(' ') + suffix;
        return out;
    }
    }
    return text;
}
