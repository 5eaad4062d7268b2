#pragma once
// The look the canvas screens share: the user's accent colour (read again at every paint), the
// canvas fonts and the system colours the canvas draws with, in the app's theme.

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QLineEdit;
class QObject;
class QWidget;

namespace CanvasLook {
/// Makes the canvas screens' own symbols available (once; every screen calls it).
void loadIcons();
QColor accent();
/// The colour at an opacity (0 … 1).
QColor faded(QColor color, qreal opacity);
/// Sets a label's or button's text colour (and a text field's).
void setInk(QWidget* w, const QColor& color);

QFont title();    ///< 15 pt semibold rounded
QFont body();     ///< 14 pt
QFont small();    ///< 13 pt
QFont caption();  ///< 12 pt medium
QFont footnote(); ///< 11 pt
QFont code();     ///< 12 pt monospaced
QFont rounded(qreal points, QFont::Weight weight);
QFont plain(qreal points, QFont::Weight weight = QFont::Normal);

QColor windowBackground();
QColor controlBackground();
QColor textBackground();
QColor separator();
QColor primary();
QColor secondary();
QColor tertiary();
QColor quaternary();
QColor orange();
QColor green();
QColor blue();

/// A plain-text label in a font and colour (never read as markup).
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
/// A label that wraps its words.
QLabel* wrapped(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
/// A symbol image of `size` points in a colour.
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
/// The flat link-coloured button that shows the next page of a long list of blocks (hidden
/// until `setShowMoreText` gives it something to say).
QPushButton* showMoreButton(QWidget* parent);
/// Its text for `hidden` blocks not shown, a page being `page` blocks; hides it at none.
void setShowMoreText(QAbstractButton* button, int hidden, int page);
/// A one-point line in the separator colour: across (horizontal) or up and down (vertical).
QFrame* rule(Qt::Orientation orientation, QWidget* parent);
/// The field a section's title is edited in (frameless, "Section title" while empty), holding
/// `text`. Return commits it, and so does leaving it (what was typed is kept); `commit` must do
/// nothing once the editor is closed.
QLineEdit* sectionTitleEditor(const QString& objectName, const QFont& font, const QString& text, QWidget* parent,
                              std::function<void()> commit);
/// Closes a title editor: deleted later, `title` shown again; gives back what was typed.
QString closeTitleEditor(QLineEdit*& editor, QWidget* title);
}
