#include "Assistant/LiveAssistantTextDelivery.h"

#include "Platform/AtSpiAccess.h"
#include "System/TextAccessibilityHelper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <csignal>

namespace {
bool accessibilityAvailable() { return AtSpiAccess::ensureInitialised(); }

bool processRunning(qint32 pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }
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
    return AtSpiAccess::focusedElement(AtSpiAccess::applicationForPid(pid));
}

std::optional<qint64> LiveAssistantTextDelivery::selectionLocation(std::optional<qint32> targetPID)
{
    const AtSpiElement element = focusedElement(targetPID);
    if (!element)
        return std::nullopt;
    const auto state = element.textState();
    if (!state)
        return std::nullopt;
    return state->selectionStart;
}

std::optional<QString> LiveAssistantTextDelivery::textInRange(qint64 location, qint64 length, std::optional<qint32> targetPID)
{
    if (location < 0 || length < 0)
        return std::nullopt;
    const AtSpiElement element = focusedElement(targetPID);
    if (!element || !element.setSelection(location, location + length))
        return std::nullopt;
    const auto state = element.textState();
    if (!state || state->selectionStart != location)
        return std::nullopt;
    return state->text.mid(state->selectionStart, state->selectionEnd - state->selectionStart);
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
