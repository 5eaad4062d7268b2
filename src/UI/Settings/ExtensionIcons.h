#pragma once
// What the Extensions tab and its rows share: the symbol of each extension, the category
// titles and symbols, small coloured capsules and the safety badge.

#include "Server/ExtensionManifest.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace ExtensionIcons {
/// Registers the extension symbols (once).
void ensureResources();
/// The symbol of an extension: its own for the ids the table knows (exact case), else its category's.
QString extensionIconName(const QString& id, ExtensionCategory category);
QString categorySymbol(ExtensionCategory category);
QString categoryTitle(ExtensionCategory category);
QList<ExtensionCategory> allCategories();
/// A small capsule: `text` in `colour` on the same colour at 15 %.
QLabel* capsule(const QString& text, const QColor& colour, QWidget* parent = nullptr);
/// A rounded tile holding `symbol` in `colour` on `fill`.
QLabel* tile(const QString& symbol, const QColor& colour, const QColor& fill, QWidget* parent = nullptr);
}

/// An extension's safety level: a symbol and a word in the level's colour on a capsule.
class SafetyLevelBadge : public QWidget {
    Q_OBJECT
public:
    explicit SafetyLevelBadge(ExtensionSafetyLevel level, QWidget* parent = nullptr);
    ExtensionSafetyLevel level() const { return m_level; }

    static QString symbolName(ExtensionSafetyLevel level);
    static QString word(ExtensionSafetyLevel level);
    static QColor colour(ExtensionSafetyLevel level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExtensionSafetyLevel m_level;
};
