#pragma once
// The text helper's own files share this; nothing else includes it.

#include "System/TextAccessibilityHelper.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiThread.h"
#include "Platform/Clock.h"
#include "Platform/DesktopWaits.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11FrontApp.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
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

/// How long the app that owns a selection is waited for (off the main thread) to give what it
/// holds: PRIMARY, the user's clipboard before a copy or an insertion, the copy after it.
constexpr std::chrono::milliseconds clipboardReadDeadline{2000};

/// How long a question to the X server (which app is in front, an activation) is waited for.
constexpr std::chrono::milliseconds displayDeadline{2000};

/// Runs `ask` (round trips to the X server) on a desktop-wait thread and hands its answer to
/// `then` on the main thread, which waits for neither: another client holding the server holds
/// the worker. None when no answer came within `displayDeadline`; one that comes later is dropped.
template <typename T>
void askDisplay(std::function<T()> ask, std::function<void(std::optional<T>)> then)
{
    struct Ask {
        bool answered = false;
        ClockTimerId deadline = 0;
    };
    auto state = std::make_shared<Ask>();
    auto answer = [state, then = std::move(then)](std::optional<T> value) {
        if (state->answered)
            return;
        state->answered = true;
        if (state->deadline)
            Clock::shared().cancel(state->deadline);
        then(std::move(value));
    };
    state->deadline = Clock::shared().singleShot(displayDeadline, [answer] { answer(std::nullopt); });
    DesktopWaits::pool().start([answer, ask = std::move(ask)] {
        T value = ask();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, value = std::move(value)] { answer(value); }, Qt::QueuedConnection);
    });
}

/// The app in front, asked as `askDisplay` does.
inline void askFrontmost(std::function<void(std::optional<std::optional<X11App>>)> then)
{
    askDisplay<std::optional<X11App>>([] { return X11FrontApp::frontmost(); }, std::move(then));
}

/// Asks the window manager to bring the process's window to the front, as `askDisplay` does;
/// `then` runs once the request went out (or at the deadline).
inline void askActivation(qint64 pid, std::function<void()> then)
{
    askDisplay<bool>([pid] { return X11FrontApp::activate(pid); }, [then = std::move(then)](std::optional<bool>) { then(); });
}

inline QString nameOf(const TextAccessibilityHelper::TargetApp& app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("unknown") : app.localizedName;
}

/// The focused element of the target's accessible application (null when unreadable).
inline AtSpiElement focusedElementOf(const TextAccessibilityHelper::TargetApp& target)
{
    return AtSpiAccess::focusedElementForPid(target.processIdentifier);
}
}
