#pragma once
// Small building blocks shared by the model screens: themed labels, tag badges, the filled and
// outlined buttons, rounded cards, symbol tiles and thin progress bars. Each is a plain widget
// styled from the theme and the user's accent colour at the time it is made.

#include "Base/AppStateTypes.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <functional>

class QBoxLayout;
class QDialog;
class QScrollArea;
class QLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace ModelWidgets {

/// "rgba(r,g,b,a)" of `color` with `alpha` (0..1) for style sheets.
QString rgba(const QColor& color, double alpha = 1.0);
QColor accent();
QColor green();
QColor orange();
QColor red();
QColor blue();
QColor secondary();
QColor tertiary();

QLabel* text(const QString& text, qreal points, QFont::Weight weight, const QColor& color, bool rounded = false);
/// Text that wraps onto at most `lines` lines (the rest is cut off), top-aligned.
QLabel* linesOfText(const QString& text, int lines, qreal points, QFont::Weight weight, const QColor& color);
/// A small capitalised tag on a tinted rounded rectangle (`fill` defaults to `color` at 18 %).
QLabel* badge(const QString& text, const QColor& color, qreal points = 9, const QColor& fill = QColor(), bool capsule = false);

enum class ButtonKind {
    filled,   ///< accent fill, contrast text
    tinted,   ///< muted fill, primary text
    outlined, ///< clear with a coloured outline
    plain,    ///< text only
};
/// A button named `objectName` (tests find buttons by it).
QPushButton* button(const QString& title, ButtonKind kind, const QString& objectName, const QColor& color = QColor(),
                    const QString& symbol = QString(), int height = 28);

/// A frame with a rounded, filled and outlined background; its layout is `layout`.
QFrame* card(const QColor& fill, const QColor& border, int radius, QBoxLayout* layout, const QString& name = QStringLiteral("card"));
/// A square tile with a symbol on it.
QLabel* symbolTile(const QString& symbol, int size, int symbolSize, const QColor& fill, const QColor& symbolColor, int radius);
/// A thin bar: `fraction` of the track filled with `color`.
QWidget* bar(double fraction, const QColor& color, int width = -1, int height = 4);
/// A widget holding `layout` that may be narrower than its content (which is then clipped),
/// so long names never widen a card past its window.
QWidget* shrinkable(QLayout* layout, int minimumWidth = 60);
/// The sheet's close button (the "✕" in its header); it rejects `dialog`.
QPushButton* closeButton(QDialog* dialog);
/// A vertical page scroller without frame or horizontal scrolling.
QScrollArea* pageScroll();

/// Layouts without margins.
QHBoxLayout* hbox(int spacing);
QVBoxLayout* vbox(int spacing);
QColor withAlpha(QColor color, double alpha);

/// The strip under a card while a download runs or after it failed: the bar (or the failure
/// text), the byte counts, "Download" again when it failed and `onRetry` is given, and "Cancel".
QWidget* downloadStrip(const DownloadProgress& progress, const QString& modelId, QObject* context, std::function<void()> onCancel,
                       std::function<void()> onRetry = {});

/// Puts `content` in place of the scroll area's widget, keeping the scroll position.
void replaceScrollContent(QScrollArea* area, QWidget* content);

/// Follows a change of the download table without redrawing when only byte counts moved: the
/// percentages, byte counts and bars under `root` named for each model ("percent:", "rowPercent:",
/// "heroPrimary:", "bytes:", "bar:", "rowBar:" + id) take the new figures. False when anything
/// else changed (a download started, ended or failed), and the screen must be redrawn.
bool updateProgressInPlace(QWidget* root, const QMap<QString, DownloadProgress>& before, const QMap<QString, DownloadProgress>& after);

/// A divider line in the separator colour.
QFrame* divider(bool vertical = false);

}
