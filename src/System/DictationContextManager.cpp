#include "System/DictationContextManager.h"

#include "Base/DebugConsole.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "System/BrowserURLDetector.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSet>

namespace {
using Level = DebugConsole::LogLevel;

/// How long the app that owns the clipboard is waited for (off the main thread) to give it.
constexpr std::chrono::milliseconds contextClipboardDeadline{2000};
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
                                             std::function<void(DictationContext)> done, bool allowCopyKey)
{
    log(QStringLiteral("Capturing dictation context (precedingText: %1)...").arg(includePrecedingText ? QStringLiteral("true") : QStringLiteral("false")),
        int(Level::info));
    // The clipboard is read first, before a copy key can change it, and off the main thread: on
    // X11 another app's clipboard is a round trip to it, which one that has stopped or hangs
    // holds up to Qt's timeout (5 s a format). This app's own is at hand at once.
    auto readClipboard = [this, includeSelectedText, includePrecedingText, includeClipboard, done, allowCopyKey](
                             std::optional<TextAccessibilityHelper::TargetApp> target, bool given) {
        ClipboardSnapshot::readOffThread(this, QClipboard::Clipboard, false,
                                         [this, includeSelectedText, includePrecedingText, includeClipboard, target, given, done, allowCopyKey](
                                             std::optional<ClipboardSnapshot> clipboard) {
            capture(includeSelectedText, includePrecedingText, includeClipboard, target, given, done, allowCopyKey, clipboard);
        }, contextClipboardDeadline);
    };
    if (given) {
        readClipboard(given, true);
        return;
    }
    // The app in front when the dictation starts, asked off the main thread too: another client
    // may hold the X server for as long as it pleases.
    QPointer<DictationContextManager> self(this);
    TextAccessibilityHelper::frontmostApplication([self, readClipboard](std::optional<TextAccessibilityHelper::TargetApp> front) {
        if (self)
            readClipboard(front, false);
    });
}

void DictationContextManager::capture(bool includeSelectedText, bool includePrecedingText, bool includeClipboard,
                                      const std::optional<TextAccessibilityHelper::TargetApp>& target, bool given,
                                      std::function<void(DictationContext)> done, bool allowCopyKey,
                                      const std::optional<ClipboardSnapshot>& clipboard)
{
    const QString targetName = target && !target->localizedName.isEmpty() ? target->localizedName : QString();
    log(QStringLiteral("Target app for context: %1 (provided: %2)")
            .arg(targetName.isEmpty() ? QStringLiteral("none") : targetName, given ? QStringLiteral("true") : QStringLiteral("false")),
        int(Level::info));

    auto context = std::make_shared<DictationContext>();
    QMimeData copied;
    if (!clipboard)
        log(QStringLiteral("The clipboard's owner did not answer in time; the context has nothing of the clipboard"), int(Level::info));
    for (const QString& format : clipboard ? clipboard->formats() : QStringList())
        copied.setData(format, clipboard->data(format));
    if (copied.hasUrls())
        for (const QUrl& url : copied.urls())
            if (url.isLocalFile())
                context->copiedFiles << url;
    if (includeClipboard && copied.hasText()) {
        context->clipboardText = copied.text();
        log(QStringLiteral("Captured clipboard (%1 chars)").arg(TextUnits::graphemeCount(*context->clipboardText)), int(Level::debug));
    }
    context->targetApp = target;
    if (target && !target->bundleIdentifier.isEmpty())
        context->targetAppBundleId = target->bundleIdentifier;
    context->captureTime = Clock::shared().now();
    const QString unknown = targetName.isEmpty() ? QStringLiteral("unknown") : targetName;

    // The rest runs after the selected-text read, which may wait for an activation or a copy.
    auto rest = [this, context, target, includePrecedingText, unknown, done] {
        if (includePrecedingText && target) {
            // Read on the accessibility thread; the main thread goes on meanwhile.
            QPointer<DictationContextManager> self(this);
            TextAccessibilityHelper::getPrecedingText(target, 500, [self, context, unknown, done](std::optional<QString> text) {
                if (!self)
                    return;
                context->precedingText = text;
                if (text)
                    self->log(QStringLiteral("Captured preceding text (%1 chars)").arg(TextUnits::graphemeCount(*text)), int(Level::debug));
                else
                    self->log(QStringLiteral("No preceding text captured from ") + unknown, int(Level::debug));
                self->finishCapture(*context, done);
            });
            return;
        }
        if (includePrecedingText)
            log(QStringLiteral("No preceding text captured from ") + unknown, int(Level::debug));
        finishCapture(*context, done);
    };

    // A file manager: its selected files, and the preceding text is never read.
    if (allowCopyKey && target && context->targetAppBundleId && isFileManager(*context->targetAppBundleId)) {
        TextAccessibilityHelper::getFileManagerSelection(*target, [this, context, includeSelectedText, target, done](
                                                                      std::optional<QList<QUrl>> files) {
            context->selectedFiles = files;
            auto rest = [this, context, done] { finishCapture(*context, done); };
            if (files) {
                log(QStringLiteral("Captured %1 selected file(s) from the file manager").arg(files->size()), int(Level::info));
                rest();
                return;
            }
            if (!includeSelectedText) {
                rest();
                return;
            }
            TextAccessibilityHelper::getSelectedText(target, [this, context, rest](std::optional<QString> text) {
                context->selectedText = text;
                if (text)
                    log(QStringLiteral("Captured selected text from the file manager (%1 chars)").arg(TextUnits::graphemeCount(*text)), int(Level::debug));
                rest();
            });
        });
        return;
    }

    if (includeSelectedText && target) {
        TextAccessibilityHelper::getSelectedText(target, [this, context, unknown, rest](std::optional<QString> text) {
            context->selectedText = text;
            if (text)
                log(QStringLiteral("Captured selected text (%1 chars)").arg(TextUnits::graphemeCount(*text)), int(Level::debug));
            else
                log(QStringLiteral("No selected text captured from ") + unknown, int(Level::debug));
            rest();
        }, allowCopyKey);
        return;
    }
    if (includeSelectedText)
        log(QStringLiteral("No selected text captured from ") + unknown, int(Level::debug));
    rest();
}

void DictationContextManager::finishCapture(DictationContext context, const std::function<void(DictationContext)>& done)
{
    auto finish = [this, done](DictationContext context) {
        log(QStringLiteral("Context captured: ") + (context.hasContent() ? QStringLiteral("has content") : QStringLiteral("empty")), int(Level::info));
        done(context);
    };
    if (context.targetApp && context.targetAppBundleId && BrowserURLDetector::isSupportedBrowser(*context.targetAppBundleId)) {
        // The browser's tree is read off the main thread.
        QPointer<DictationContextManager> self(this);
        BrowserURLDetector::shared().detectURL(*context.targetApp, [self, context, finish](std::optional<QString> url) mutable {
            if (!self)
                return;
            context.detectedURL = url;
            if (url)
                self->log(QStringLiteral("Detected browser URL: ") + LogText::address(*url), int(Level::info));
            finish(context);
        });
        return;
    }
    finish(context);
}

bool DictationContextManager::isFileManager(const QString& desktopId)
{
    // Desktop ids and window classes of the common file managers; each puts the selected files
    // on the clipboard as a URI list when asked to copy.
    static const QSet<QString> known = {
        QStringLiteral("org.gnome.nautilus"), QStringLiteral("nautilus"), QStringLiteral("nemo"), QStringLiteral("caja"),
        QStringLiteral("thunar"), QStringLiteral("org.xfce.thunar"), QStringLiteral("pcmanfm"), QStringLiteral("pcmanfm-qt"),
        QStringLiteral("org.kde.dolphin"), QStringLiteral("dolphin"), QStringLiteral("spacefm"), QStringLiteral("io.elementary.files"),
    };
    QString id = desktopId.toLower();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return known.contains(id);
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

#include "moc_DictationContextManager.cpp"
