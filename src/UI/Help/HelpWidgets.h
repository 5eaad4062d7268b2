#pragma once
// Small pieces the help screens share: themed labels, the sheet header, dividers.

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QScrollArea;
class QWidget;

namespace HelpWidgets {
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
QFrame* divider(QWidget* parent = nullptr);
/// Paints `widget` with the theme's window background.
void useThemeBackground(QWidget* widget);
/// A frameless vertical scroll area around `body`, both on the theme's background.
QScrollArea* scrollArea(QWidget* body);
/// A colour at `opacity` (0..1).
QColor faded(const QColor& colour, qreal opacity);
/// The header row of a sheet: symbol in the accent colour, title and subtitle; `closeButton`
/// receives the close button when not null.
QWidget* sheetHeader(const QString& symbol, const QString& title, const QString& subtitle, QWidget** closeButton = nullptr);
}
