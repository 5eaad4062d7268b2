#include "Assistant/LiveAssistantTextDelivery.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/DesktopWaits.h"
#include "System/TextAccessibilityHelper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <csignal>

namespace {
bool accessibilityAvailable() { return AtSpiAccess::ensureInitialised(); }

bool processRunning(qint32 pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

/// Runs `read` on a desktop-wait thread and hands its answer to `done` on the main thread, or
/// none once `deadline` has passed (an answer after that is dropped).
template <class T>
void readOffThread(Clock& clock, std::chrono::milliseconds deadline, std::function<std::optional<T>()> read,
                   std::function<void(std::optional<T>)> done)
{
    BackgroundWork::runWithin<std::optional<T>>(
        QCoreApplication::instance(), clock, deadline, std::move(read),
        [done = std::move(done)](std::optional<std::optional<T>> value) { done(value.value_or(std::nullopt)); }, &DesktopWaits::pool());
}
}

LiveAssistantTextDelivery::LiveAssistantTextDelivery(Clock* clock)
    : m_clock(clock ? *clock : Clock::shared())
{
}

AtSpiElement LiveAssistantTextDelivery::focusedElement(std::optional<qint32> targetPID)
{
    if (!accessibilityAvailable())
        return {};
    qint64 pid = targetPID.value_or(0);
    if (!targetPID) {
        const auto front = TextAccessibilityHelper::frontmostApplication();
        if (!front)
            return {};
        pid = front->processIdentifier;
    }
    // The app may be getting the focus back at this moment: the selection popup, which had it,
    // stepped aside and asked the window manager to bring the app forward. Its field shows as
    // focused only once the app is in front again and has taken the focus in, so it is waited
    // for (the read's own time at most); an app the display does not name, or one off the
    // accessibility bus, is answered at once.
    const QDeadlineTimer until(focusWait);
    while (!until.hasExpired()) {
        const auto front = TextAccessibilityHelper::frontmostApplication();
        if (!front || front->processIdentifier == pid)
            break;
        QThread::msleep(10);
    }
    const AtSpiElement application = AtSpiAccess::applicationForPid(pid);
    if (!application)
        return {};
    for (;;) {
        if (AtSpiElement focused = AtSpiAccess::focusedElement(application))
            return focused;
        if (until.hasExpired())
            return {};
        QThread::msleep(20);
    }
}

void LiveAssistantTextDelivery::selectionLocation(std::optional<qint32> targetPID, std::function<void(std::optional<qint64>)> done)
{
    readOffThread<qint64>(m_clock, readDeadline, [targetPID]() -> std::optional<qint64> {
        const AtSpiElement element = focusedElement(targetPID);
        if (!element)
            return std::nullopt;
        const auto state = element.textState();
        if (!state)
            return std::nullopt;
        return state->selectionStart;
    }, std::move(done));
}

void LiveAssistantTextDelivery::textInRange(qint64 location, qint64 length, std::optional<qint32> targetPID,
                                            std::function<void(std::optional<QString>)> done)
{
    if (location < 0 || length < 0)
        return done(std::nullopt);
    readOffThread<QString>(m_clock, readDeadline, [location, length, targetPID]() -> std::optional<QString> {
        const AtSpiElement element = focusedElement(targetPID);
        if (!element || !element.setSelection(location, location + length))
            return std::nullopt;
        const auto state = element.textState();
        if (!state || state->selectionStart != location)
            return std::nullopt;
        return state->text.mid(state->selectionStart, state->selectionEnd - state->selectionStart);
    }, std::move(done));
}

void LiveAssistantTextDelivery::injectText(const QString& text, std::optional<qint32> targetPID, std::function<void(bool)> done)
{
    std::optional<TextAccessibilityHelper::TargetApp> target;
    if (targetPID) {
        if (!processRunning(*targetPID))
            return done(false);
        target = TextAccessibilityHelper::TargetApp{*targetPID, {}, {}};
    }
    TextAccessibilityHelper::insertText(text, target, std::move(done));
}

void LiveAssistantTextDelivery::copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
