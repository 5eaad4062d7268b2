#pragma once
// The study tools of a note. A tool's raw value is its key in the note's tool-output dictionary
// ("quiz", "flashcards", "mindMap", "dynamicCanvas"); the diagram ("excalidraw") lives in the
// note's own diagram field instead.

#include <QList>
#include <QString>
#include <optional>

enum class ToolID { quiz, flashcards, mindMap, dynamicCanvas, excalidraw };

namespace ToolIDs {
QString rawValue(ToolID tool);
/// The tool of a raw value; none for any other text.
std::optional<ToolID> fromRawValue(const QString& raw);
/// Every tool, in the order of the enumeration.
QList<ToolID> all();
}
