#pragma once
// Which caret strategy located the caret last; also stored per app as its learned strategy.

#include <QString>
#include <optional>

enum class CursorPositionSource { none, axCaret, axTextMarker, axEstimatedX, axLineNumber, screenshot, clickOffset };

namespace CursorPositionSources {
QString rawValue(CursorPositionSource source);
std::optional<CursorPositionSource> fromRawValue(const QString& raw);
}
