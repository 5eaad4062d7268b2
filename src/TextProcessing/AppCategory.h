#pragma once
// The categories apps are sorted into for text processing; the raw value is stored in JSON and
// shown as the category's name.

#include <QList>
#include <QString>
#include <optional>

enum class AppCategory { communication, productivity, developer, other };

namespace AppCategories {
/// "Communication", "Productivity", "Developer", "Other".
QString rawValue(AppCategory category);
/// None for any other text.
std::optional<AppCategory> fromRawValue(const QString& raw);
/// In declaration order.
QList<AppCategory> allCases();
}
