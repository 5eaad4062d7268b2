#pragma once
// Small pieces the main window's screens and the first-run setup share: labels in a font and
// colour, an icon label, rounded cards and notices, key caps and a separator.

#include <QColor>
#include <QFont>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>

class QPainter;

namespace ScreenWidgets {
QColor orange();
QColor green();
QColor withAlpha(QColor color, qreal alpha);

QLabel* text(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
/// A notice: `tint` at 10 % behind, an outline of it at 30 %, corner radius 12.
void paintNotice(QPainter& painter, const QRect& rect, const QColor& tint);
/// A key cap ("Tab", "Ctrl").
QLabel* keyCap(const QString& label, QWidget* parent = nullptr);
QFrame* line(QWidget* parent = nullptr);
/// A title row of a tab: 28 pt bold rounded.
QFont tabTitleFont();
}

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
