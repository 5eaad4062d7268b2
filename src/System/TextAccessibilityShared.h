#pragma once
// The text helper's own files share this; nothing else includes it.

#include "System/TextAccessibilityHelper.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiThread.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11FrontApp.h"

#include <chrono>
#include <functional>
#include <optional>

namespace TextAccessibilityShared {
inline void log(const QString& message) { StdoutLog::line(QStringLiteral("TextHelper"), message); }

/// How long a reader waits for the accessibility thread: a few calls, or a walk of the tree.
constexpr std::chrono::milliseconds readDeadline{2000};
constexpr std::chrono::milliseconds walkDeadline{3000};

/// Runs `read` on the accessibility thread (at once when already on it) and waits for it until
/// the deadline: none when it passed.
inline std::optional<QString> onAccessibilityThread(std::function<std::optional<QString>()> read, std::chrono::milliseconds deadline,
                                                    const char* caller)
{
    const auto answer = AtSpiThread::callFromAnyThread<std::optional<QString>>(std::move(read), QDeadlineTimer(deadline), caller);
    if (!answer) {
        log(QStringLiteral("%1: the accessibility thread did not answer in time").arg(QLatin1String(caller)));
        return std::nullopt;
    }
    return *answer;
}

inline QString nameOf(const TextAccessibilityHelper::TargetApp& app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("unknown") : app.localizedName;
}

inline bool isFrontmost(const TextAccessibilityHelper::TargetApp& target)
{
    const auto front = X11FrontApp::frontmost();
    return front && front->pid == target.processIdentifier;
}

/// The focused element of the target's accessible application (null when unreadable).
inline AtSpiElement focusedElementOf(const TextAccessibilityHelper::TargetApp& target)
{
    return AtSpiAccess::focusedElementForPid(target.processIdentifier);
}
}
