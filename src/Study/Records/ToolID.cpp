#include "Study/Records/ToolID.h"

namespace ToolIDs {

QString rawValue(ToolID tool)
{
    switch (tool) {
    case ToolID::quiz: return QStringLiteral("quiz");
    case ToolID::flashcards: return QStringLiteral("flashcards");
    case ToolID::mindMap: return QStringLiteral("mindMap");
    case ToolID::dynamicCanvas: return QStringLiteral("dynamicCanvas");
    case ToolID::excalidraw: return QStringLiteral("excalidraw");
    }
    return {};
}

std::optional<ToolID> fromRawValue(const QString& raw)
{
    for (ToolID tool : all())
        if (rawValue(tool) == raw)
            return tool;
    return std::nullopt;
}

QList<ToolID> all() { return {ToolID::quiz, ToolID::flashcards, ToolID::mindMap, ToolID::dynamicCanvas, ToolID::excalidraw}; }

}
