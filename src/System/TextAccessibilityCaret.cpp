// The text before and after the caret of the target's focused field, and what the field is.
#include "System/TextAccessibilityHelper.h"

#include "Platform/TextUnits.h"
#include "System/TextAccessibilityShared.h"

#include <QCoreApplication>
#include <algorithm>

using namespace TextAccessibilityShared;

namespace {
/// A slice of UTF-16 units; a surrogate half cut off at either edge becomes U+FFFD.
QString repairedSlice(const QString& text, qsizetype from, qsizetype to)
{
    QString slice = text.mid(from, to - from);
    if (!slice.isEmpty() && slice.front().isLowSurrogate())
        slice[0] = QChar(QChar::ReplacementCharacter);
    if (!slice.isEmpty() && slice.back().isHighSurrogate())
        slice[slice.size() - 1] = QChar(QChar::ReplacementCharacter);
    return slice;
}

QString trimmed(const QString& s) { return s.trimmed(); }
}

// ---- Text around the caret --------------------------------------------------------------------

std::optional<QString> TextAccessibilityHelper::getPrecedingText(std::optional<TargetApp> given, int limit)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target) {
        log(QStringLiteral("No target app for preceding text"));
        return std::nullopt;
    }
    return onAccessibilityThread([target = *target, limit] { return readPrecedingText(target, limit); }, readDeadline, "getPrecedingText");
}

void TextAccessibilityHelper::getPrecedingText(std::optional<TargetApp> given, int limit, std::function<void(std::optional<QString>)> completion)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target) {
        log(QStringLiteral("No target app for preceding text"));
        completion(std::nullopt);
        return;
    }
    AtSpiThread::post<std::optional<QString>>(qApp, [target = *target, limit] { return readPrecedingText(target, limit); },
                                              [completion](std::optional<std::optional<QString>> text) {
        if (!text)
            log(QStringLiteral("getPrecedingText: the accessibility thread did not answer in time"));
        completion(text ? *text : std::nullopt);
    }, QDeadlineTimer(readDeadline));
}

std::optional<QString> TextAccessibilityHelper::readPrecedingText(const TargetApp& target, int limit)
{
    const AtSpiElement focused = focusedElementOf(target);
    if (!focused) {
        log(QStringLiteral("No focused element for preceding text (result: no focused element)"));
        return std::nullopt;
    }
    if (focused.isPasswordField())
        return std::nullopt;
    const auto state = focused.textState();
    if (!state) {
        log(QStringLiteral("⚠️ Could not get text value for preceding text (result: no text interface)"));
        return std::nullopt;
    }
    if (state->text.isEmpty()) {
        log(QStringLiteral("Text value empty or not a string for preceding text"));
        return std::nullopt;
    }
    log(QStringLiteral("Got full text (%1 chars)").arg(TextUnits::graphemeCount(state->text)));
    log(QStringLiteral("Cursor position: %1").arg(state->selectionStart));
    return precedingTextIn(state->text, state->selectionStart, limit);
}

std::optional<QString> TextAccessibilityHelper::precedingTextIn(const QString& text, qsizetype caret, int limit)
{
    if (caret < 1) {
        log(QStringLiteral("Cursor at start, no preceding text"));
        return std::nullopt;
    }
    if (caret > text.size()) {
        log(QStringLiteral("Could not calculate preceding text indices"));
        return std::nullopt;
    }
    const qsizetype start = std::max<qsizetype>(0, caret - std::max(0, limit));
    const QString slice = repairedSlice(text, start, caret);
    return slice.isEmpty() ? std::nullopt : std::optional<QString>(slice);
}

std::optional<QString> TextAccessibilityHelper::followingTextIn(const QString& text, qsizetype end, int limit)
{
    if (text.isEmpty() || end >= text.size())
        return std::nullopt;
    const qsizetype stop = std::min<qsizetype>(end + std::max(0, limit), text.size());
    const QString slice = repairedSlice(text, end, stop);
    return slice.isEmpty() ? std::nullopt : std::optional<QString>(slice);
}

std::optional<QString> TextAccessibilityHelper::getFollowingText(std::optional<TargetApp> given, int limit)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    return onAccessibilityThread([target = *target, limit]() -> std::optional<QString> {
        const AtSpiElement focused = focusedElementOf(target);
        if (!focused || focused.isPasswordField())
            return std::nullopt;
        const auto state = focused.textState();
        if (!state)
            return std::nullopt;
        return followingTextIn(state->text, state->selectionEnd, limit);
    }, readDeadline, "getFollowingText");
}

std::optional<QString> TextAccessibilityHelper::getFieldContext(std::optional<TargetApp> given)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    return onAccessibilityThread([target = *target]() -> std::optional<QString> {
        const AtSpiElement focused = focusedElementOf(target);
        if (!focused)
            return std::nullopt;
        QString label = trimmed(focused.attributes().value(QStringLiteral("placeholder-text")));
        if (label.isEmpty())
            label = trimmed(focused.name());
        if (label.isEmpty())
            label = trimmed(focused.description());
        const QString role = trimmed(focused.localizedRoleName());
        QStringList parts;
        if (!label.isEmpty())
            parts << QLatin1Char('\'') + TextUnits::prefixGraphemes(label, 80) + QLatin1Char('\'');
        if (!role.isEmpty())
            parts << QLatin1Char('(') + TextUnits::prefixGraphemes(role, 40) + QLatin1Char(')');
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QLatin1Char(' '));
    }, readDeadline, "getFieldContext");
}
