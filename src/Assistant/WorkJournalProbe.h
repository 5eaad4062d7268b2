#pragma once
// What the work journal sees of the screen for one sample: how long the user has been away,
// which app is in front, and the focused window's title and text near the caret. Also the
// small rules that turn a reading into a sample or a reason to skip the minute.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct WorkJournalFrontApp {
    QString name;
    QString bundleID;
    qint32 pid = 0;
    bool operator==(const WorkJournalFrontApp&) const = default;
};

struct WorkJournalFocusRead {
    std::optional<QString> windowTitle;
    bool isSecureField = false;
    std::optional<QString> text;
    std::optional<qint64> caretLocation; ///< UTF-16 offset
    bool operator==(const WorkJournalFocusRead&) const = default;
};

enum class WorkJournalSkipReason { off, paused, idle, noFrontApp, ownApp, excludedApp, secureField, privateWindow };

namespace WorkJournalRules {
QString rawValue(WorkJournalSkipReason reason);
std::optional<WorkJournalSkipReason> skipReason(const QString& raw);

/// A browser window whose title marks it private or incognito.
bool isPrivateWindow(const QString& bundleID, const std::optional<QString>& title);
/// At most 500 characters of the focused text, around the caret when it is known.
QString focusExcerpt(const QString& text, std::optional<qint64> caretLocation);
/// The first `count` user-perceived characters of `text`.
QString prefixCharacters(const QString& text, qsizetype count);
qsizetype characterCount(const QString& text);
/// Browsers whose accessibility is switched on before they are read.
bool isChromiumBrowser(const QString& bundleID);
}

/// The probe the sampler asks; the app's is `LiveWorkJournalProbe`.
class WorkJournalProbing {
public:
    virtual ~WorkJournalProbing() = default;
    virtual double secondsSinceLastInput() = 0;
    virtual std::optional<WorkJournalFrontApp> frontApp() = 0;
    /// What a sample starts from: the seconds since the last input and, unless they reach
    /// `idleLimit`, the app in front. `known` is false when they could not be read in time.
    struct Activity {
        bool known = true;
        double idleSeconds = 0;
        std::optional<WorkJournalFrontApp> front;
    };
    /// Reads the activity and answers on the main thread, once. By default at once, from the
    /// two questions above; a probe whose questions wait on another process asks them elsewhere.
    virtual void activity(double idleLimit, std::function<void(Activity)> done)
    {
        Activity read;
        read.idleSeconds = secondsSinceLastInput();
        if (read.idleSeconds < idleLimit)
            read.front = frontApp();
        done(read);
    }
    /// Answers on the main thread, once; the main thread runs on meanwhile.
    virtual void focus(const QString& bundleID, qint32 pid, std::function<void(WorkJournalFocusRead)> done) = 0;
};
