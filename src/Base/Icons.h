#pragma once
// Icons by the symbol names the screens use ("mic.fill", "trash", ...): SVG files of our own in
// resources/icons/, else a freedesktop theme icon with a similar meaning.

#include <QColor>
#include <QIcon>
#include <QString>

namespace Icons {
/// The icon for `name`, tinted with `color` when given. Null icon when unknown.
QIcon symbol(const QString& name, const QColor& color = QColor());
bool has(const QString& name);
}
