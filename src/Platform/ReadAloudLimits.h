#pragma once
// The one limit on a text to read aloud, for every way a text comes in (D-Bus, the command
// line, the WebSocket server, the relay, the selection and the clipboard), and how a refusal
// is worded. A text is refused by its length before anything copies it.

#include <QString>
#include <optional>

namespace ReadAloudLimits {

/// The longest text read aloud at once, in UTF-16 units (some hours of speech).
inline constexpr qsizetype maxTextLength = 500000;
/// The same in bytes of UTF-8, for a text not yet decoded (a clipboard's data): no text of
/// `maxTextLength` units takes more.
inline constexpr qsizetype maxTextBytes = maxTextLength * 3;

inline bool isTooLong(qsizetype length) { return length > maxTextLength; }
inline QString tooLongMessage(qsizetype length)
{
    return QStringLiteral("The text is too long to read aloud at once (%1 characters; at most %2).").arg(length).arg(maxTextLength);
}
/// The same for a text refused by its size before it was read whole (its exact length unknown).
inline QString tooLongMessage()
{
    return QStringLiteral("The text is too long to read aloud at once (more than %1 characters).").arg(maxTextLength);
}
inline QString emptyTextMessage() { return QStringLiteral("Text is empty"); }

/// What a read of another app's selection found: its text, or that it was longer than the limit
/// (refused by its size as it came in, never copied whole), or neither (nothing selected).
struct Selection {
    std::optional<QString> text;
    bool tooLong = false;
    static Selection refused() { return {std::nullopt, true}; }
};

}
