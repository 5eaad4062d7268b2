#pragma once
// Small pieces the Auto-Complete tab's sections share.

#include <QColor>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace AutoCompleteTabWidgets {
/// Empties `layout`, its widgets hidden and deleted later, its inner layouts emptied too.
void clearLayout(QLayout* layout);
/// A wrapping caption (11 pt) in `color`.
QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent);
/// A section heading (13 pt semibold), read as a heading by screen readers.
QLabel* headingLabel(const QString& text, QWidget* parent);
/// A button in the small font.
QPushButton* smallButton(const QString& text, QWidget* parent);
}
