#pragma once
// Reading text from, and writing text into, the app the user is working in (the target app):
// the selected text, the text before and after the caret, a short description of the focused
// field and the readable text around it, all through AT-SPI2. The selected text is read from
// the X11 PRIMARY selection first (when the target app owns it, or whoever does when no
// accessibility bus is reachable), then over AT-SPI; on Wayland over AT-SPI first, then from the
// primary selection through data-control (when it was made while the target was in front: the
// desktop does not say by whom; only read, never taken, so no app loses its selection), and a
// synthetic Ctrl+C is the last resort
// (the clipboard is saved with every format and put back only while it still holds what the
// copy put there) except in terminals where that key interrupts the running program.
// Insertion pastes through the clipboard.
//
// No instances: every operation is a static function. The selected text, the file manager's
// selection and insertion are used on the main thread; operations that wait (activation, copy,
// the accessibility thread) report through a completion on the main thread without blocking it,
// and the selection's questions to the X server (which app is in front, an activation) are asked
// on a worker with a deadline.
// The readers of the text around the caret and of the field answer at once: their accessibility
// reads run on the accessibility thread (Platform/AtSpiThread), which the caller waits for until
// a deadline, so they are for worker threads (the dictation engine's).
// Offsets are handed out as the callers count them: UTF-16 units for the preceding/following
// text limits, grapheme clusters for the surrounding-text cap; AT-SPI offsets are converted per
// app (code points, or UTF-16 units from Qt apps). Diagnostic lines go to standard output with
// the prefix "[TextHelper] " and give lengths, never the text.

#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/ReadAloudLimits.h"
#include "Platform/Setting.h"
#include "Platform/Workspace.h"

class AtSpiElement;
class ClipboardSnapshot;
class QMimeData;

class TextAccessibilityHelper {
public:
    /// The app whose text is read or written.
    struct TargetApp {
        qint64 processIdentifier = 0;
        QString localizedName;
        QString bundleIdentifier; ///< its desktop-file id, else its WM_CLASS
    };
    /// The target for a running app (none: the frontmost app).
    static std::optional<TargetApp> targetOf(const std::optional<Workspace::RunningApplication>& app);

    // Waits (milliseconds) and the tuning keys of the copy fallback.
    static constexpr int activationWait = 150;
    static constexpr double defaultActivateDelay = 0.1;
    /// The least wait (TextHelperCopyWaitDelay) after the copy key before the clipboard is first
    /// looked at; a copy not there yet is waited for after it, up to `copyAwaitLimit`.
    static constexpr double defaultCopyWaitDelay = 0.25;
    /// How long after the copy key the clipboard's change of owner is waited for at most (on X11
    /// and through data-control; elsewhere the clipboard is asked once, after the least wait).
    static constexpr std::chrono::milliseconds copyAwaitLimit{2000};
    static constexpr int retryActivationWait = 300;
    static constexpr int copyRestoreDelay = 100;
    static constexpr int pasteDelayFrontmost = 50;
    static constexpr int pasteDelayAfterActivation = 300;
    static constexpr int insertRestoreDelay = 500;
    static constexpr int insertFetchTimeout = 10000; ///< longest wait for the app to fetch a paste before the clipboard goes back

    TextAccessibilityHelper() = delete;

    /// The app of the active window, or none.
    static std::optional<TargetApp> frontmostApplication();
    /// The same for the main thread: asked off it, the completion gets it there (none when the
    /// display did not say within a deadline).
    static void frontmostApplication(std::function<void(std::optional<TargetApp>)> completion);

    /// The selected text of the target (the frontmost app when none is given), or none. Without
    /// `allowCopyKey` no copy key is sent: PRIMARY and accessibility only.
    static void getSelectedText(std::optional<TargetApp> target, std::function<void(std::optional<QString>)> completion,
                                bool allowCopyKey = true);
    /// The same, within `maxLength` UTF-16 units: a longer selection is refused (`tooLong`) by
    /// its size as each reader learns it (the field's offsets, the size the selection's owner
    /// announces, the pieces as they come), before it is copied whole.
    static void getSelectedText(std::optional<TargetApp> target, qsizetype maxLength, std::function<void(ReadAloudLimits::Selection)> completion,
                                bool allowCopyKey = true);

    /// Up to `limit` UTF-16 units before the caret (the start of the selection), or none.
    static std::optional<QString> getPrecedingText(std::optional<TargetApp> target, int limit);
    /// The same for the main thread: the completion gets it there, without the thread waiting.
    static void getPrecedingText(std::optional<TargetApp> target, int limit, std::function<void(std::optional<QString>)> completion);
    /// Up to `limit` UTF-16 units after the end of the selection, or none.
    static std::optional<QString> getFollowingText(std::optional<TargetApp> target, int limit);
    /// The same two slices of a text already read (its selection start and end as UTF-16
    /// indices), for a caller that reads the field once for both.
    static std::optional<QString> precedingTextIn(const QString& text, qsizetype selectionStart, int limit);
    static std::optional<QString> followingTextIn(const QString& text, qsizetype selectionEnd, int limit);
    /// "'label' (role)" of the focused field, or none.
    static std::optional<QString> getFieldContext(std::optional<TargetApp> target);
    /// The readable text around the focused field, one line, at most `cap` graphemes, or none.
    static std::optional<QString> collectSurroundingText(std::optional<TargetApp> target, int cap);

    /// The files selected in a file manager: copied (Ctrl+C) and read as the URI list every
    /// common file manager puts on the clipboard, which is then given back. None when nothing
    /// was selected or the copy gave no local file.
    static void getFileManagerSelection(const TargetApp& target, std::function<void(std::optional<QList<QUrl>>)> completion);

    /// Pastes `text` into the target; the completion tells whether the paste keys were sent.
    static void insertText(const QString& text, std::optional<TargetApp> target, std::function<void(bool)> completion);

    /// Prints the diagnostics block the first time it is called in a process run.
    static void logPermissionDiagnostics();

    /// Every "AX walk-up" line also goes here (without the prefix) once set.
    static void setWalkUpLogSink(std::function<void(const QString&)> sink);

    /// Removes editor chrome phrases and collapses white space.
    static QString cleanCollectedText(const QString& text);
    /// The effective delay of a tuning key in seconds (the stored value when greater than 0).
    static double effectiveDelay(const Setting<double>& key, double fallback);
    /// Shortest decimal form that reads back as the same number, with ".0" for whole numbers.
    static QString formatSeconds(double seconds);

private:
    /// Puts `saved` back once `served` says the app fetched the paste (or after the longest wait).
    static void restoreWhenFetched(const ClipboardSnapshot& saved, const QString& marker, std::shared_ptr<std::atomic<bool>> served, int waited);
    // The readers' work, on the accessibility thread.
    static std::optional<QString> readPrecedingText(const TargetApp& target, int limit);
    static std::optional<QString> readSurroundingText(const TargetApp& target, int cap);
    /// getSelectedText's work once the target is known (`inFront`: it is the app in front).
    static void readSelectedText(const TargetApp& target, bool inFront, qsizetype maxLength, std::function<void(ReadAloudLimits::Selection)> completion,
                                 bool allowCopyKey);
    /// The text selected in PRIMARY, when the target owns it (or with `anyOwner`, whoever does),
    /// handed to `then` on the main thread, which waits for neither the X server nor the owner.
    /// On Wayland the primary selection as data-control read it, when it was made while the
    /// target was in front.
    static void readPrimarySelection(const TargetApp& target, bool anyOwner, qsizetype maxLength, std::function<void(ReadAloudLimits::Selection)> then);
    /// The selection of the target's focused field as accessibility reads it: none where no
    /// field can be read, an empty text where the field has nothing selected (or is a password
    /// field, which is never read), refused where longer than `maxLength`.
    static std::optional<ReadAloudLimits::Selection> readSelectionViaAccessibility(const TargetApp& target, qsizetype maxLength);
    /// What a copy put on the clipboard, as one text ("" for nothing usable).
    using CopiedReader = QString (*)(const QMimeData*);
    static QString copiedText(const QMimeData* mime);
    /// The local files of a URI list, one path a line.
    static QString copiedFiles(const QMimeData* mime);
    /// With a limit (`maxBytes` of UTF-8, for the text reader), a larger copy is refused unread.
    static void copySelectionViaClipboard(const TargetApp& target, CopiedReader reader, qsizetype maxBytes,
                                          std::function<void(ReadAloudLimits::Selection)> completion);
    static void collectText(const AtSpiElement& element, const AtSpiElement& excludedA, const AtSpiElement& excludedB,
                            QString& text, int cap, int& nodes, int budget);
    static void walkUpLog(const QString& line);
};
