#include "TextProcessing/AppCategory.h"

namespace AppCategories {
QString rawValue(AppCategory category)
{
    switch (category) {
    case AppCategory::communication:
        return QStringLiteral("Communication");
    case AppCategory::productivity:
        return QStringLiteral("Productivity");
    case AppCategory::developer:
        return QStringLiteral("Developer");
    case AppCategory::other:
        return QStringLiteral("Other");
    }
    return {};
}

std::optional<AppCategory> fromRawValue(const QString& raw)
{
    for (AppCategory c : allCases())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

QList<AppCategory> allCases()
{
    return {AppCategory::communication, AppCategory::productivity, AppCategory::developer, AppCategory::other};
}
}
