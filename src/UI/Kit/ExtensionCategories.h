#pragma once
// How both extension screens (the main window's tab and the Settings tab) present the
// extension categories: their order, titles and symbols.

#include "Server/ExtensionManifest.h"

#include <QList>
#include <QString>

namespace ExtensionCategories {
/// The categories in declared order: the order of the sections.
QList<ExtensionCategory> all();
/// "Media Processing", "Document Processing", "File & System Info", "Productivity", "Advanced".
QString title(ExtensionCategory category);
QString symbol(ExtensionCategory category);
}
