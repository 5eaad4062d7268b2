#pragma once
// What the user was working on when a dictation started, and the dictation modes that shape a
// finished transcript with it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "System/TextAccessibilityHelper.h"

enum class DictationMode { direct, append, replace, command, email, code, custom };
QString rawValue(DictationMode mode);
/// Exact, case-sensitive match of the raw value.
std::optional<DictationMode> dictationModeFromRawValue(const QString& raw);

struct DictationContext {
    std::optional<QString> selectedText;
    std::optional<QString> precedingText;
    std::optional<QString> clipboardText;
    std::optional<QList<QUrl>> selectedFiles;
    /// The files on the clipboard when the capture began (copied in a file manager), read before
    /// reading the selection could clear the clipboard for a copy of its own.
    QList<QUrl> copiedFiles;
    std::optional<TextAccessibilityHelper::TargetApp> targetApp;
    std::optional<QString> targetAppBundleId;
    std::optional<QString> detectedURL;
    QDateTime captureTime;

    bool hasContent() const;
    /// One line for prompts and logs: "Selected: "…" | Preceding: "…" | Clipboard: "…" | Files: …".
    QString promptDescription() const;
};
