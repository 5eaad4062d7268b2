#pragma once
// Takes the snapshot of what the user is working on when a dictation starts (selection, text
// before the caret, clipboard text, page address in a browser, the files selected in a file
// manager) and shapes a finished transcript by the dictation mode. A file manager's selection
// is copied (Ctrl+C) and read as the URI list it puts on the clipboard, which is then given
// back: PCManFM, Nautilus, Nemo, Caja, Thunar and Dolphin all copy files that way. Logs go to the Debug Console under "Context", with lengths instead of
// the captured texts.

#include <QObject>
#include <functional>
#include <optional>

#include "System/DictationContext.h"

class ClipboardSnapshot;

class DictationContextManager : public QObject {
    Q_OBJECT
public:
    explicit DictationContextManager(QObject* parent = nullptr);
    static DictationContextManager& shared();

    /// Main thread; `done` gets the context (fields that could not be read stay none). Without
    /// `allowCopyKey` the selection is read from PRIMARY and accessibility only, never with a
    /// copy key sent into the app (the user is holding keys and speaking).
    void captureContext(bool includeSelectedText, bool includePrecedingText, bool includeClipboard,
                        std::optional<TextAccessibilityHelper::TargetApp> targetApp,
                        std::function<void(DictationContext)> done, bool allowCopyKey = true);

    /// Whether the app (desktop id or window class) is a known file manager.
    static bool isFileManager(const QString& desktopId);

    static QString composeText(DictationMode mode, const QString& transcript, const std::optional<DictationContext>& context,
                               const QString& prefix, const QString& suffix);

private:
    void log(const QString& message, int level);
    /// `captureContext` once the app in front (unless `given`) and the clipboard have been read
    /// (none: the display or the clipboard's owner did not answer in time).
    void capture(bool includeSelectedText, bool includePrecedingText, bool includeClipboard,
                 const std::optional<TextAccessibilityHelper::TargetApp>& targetApp, bool given,
                 std::function<void(DictationContext)> done, bool allowCopyKey, const std::optional<ClipboardSnapshot>& clipboard);
    /// The page-address step and the closing log line, then `done`.
    void finishCapture(DictationContext context, const std::function<void(DictationContext)>& done);
};
