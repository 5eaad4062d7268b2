#pragma once
// Small pieces the main window's screens and the first-run setup share: labels in a font and
// colour, an icon label, rounded cards and notices, key caps and a separator.

#include <QPainterPath>
#include <QColor>
#include <QFont>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class QPainter;
class QVBoxLayout;
class ElidedLabel;

namespace ScreenWidgets {
QColor orange();
QColor green();
QColor withAlpha(QColor color, qreal alpha);

QLabel* text(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
/// A one-line text elided (in the middle unless told) to the width it gets (ElidedLabel below).
ElidedLabel* elided(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr,
                    Qt::TextElideMode mode = Qt::ElideMiddle);
/// Fills `rect` with rounded corners, antialiased; a negative `radius` rounds the ends whole (a
/// capsule). Returns the shape, for an outline drawn after.
QPainterPath fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill);
/// A notice: `tint` at 10 % behind, an outline of it at 30 %, corner radius 12.
void paintNotice(QPainter& painter, const QRect& rect, const QColor& tint);
/// A key cap ("Tab", "Ctrl").
QLabel* keyCap(const QString& label, QWidget* parent = nullptr);
QFrame* line(QWidget* parent = nullptr);
/// A title row of a tab: 28 pt bold rounded.
QFont tabTitleFont();
/// A tab's content column inside a scroll area that fills `screen` (a tall tab scrolls instead
/// of squeezing): the column, inset by `margin` and spaced by `spacing`.
QVBoxLayout* scrollingColumn(QWidget* screen, int margin = 24, int spacing = 24);
/// A text input in the body size on the window background.
void inputLook(QWidget* input);
}

/// A push button whose content is a layout of labels (a card, a suggestion row): it takes the
/// size its layout needs, wrapped texts included, where a plain push button keeps its own.
class LayoutButton : public QPushButton {
public:
    explicit LayoutButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

/// A one-line label that elides its text to the width it is given (a path, a file name); its
/// whole text is its tooltip.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
    Qt::TextElideMode m_mode;
};

/// A rounded panel on a fill colour, optionally outlined (cards, panels).
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, QColor fill = QColor(), QColor outline = QColor(), qreal radius = 12);
    void setFill(const QColor& fill);
    void setOutline(const QColor& outline);
    QColor fill() const { return m_fill; }
    QColor outline() const { return m_outline; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
    qreal m_radius;
};

/// A clickable card whose size follows its layout (a push button's does not): a rounded panel
/// with a fill and an outline, and a pointer cursor.
class ChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceCard(QWidget* parent = nullptr);
    void setLook(const QColor& fill, const QColor& outline, qreal outlineWidth = 1, qreal radius = 12);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
    qreal m_width = 1;
    qreal m_radius = 12;
};

/// A switch: the label at the leading edge, a track with a knob at the trailing edge, the
/// accent colour when on.
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& text = QString(), QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};
