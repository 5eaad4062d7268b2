#pragma once
// Small painted pieces the screens share: a flat symbol button, a capsule label or chip, a
// capsule-shaped box and a small spinner. Colours given as functions are read again at every
// paint, so a new accent colour shows at the next redraw.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QWidget>
#include <functional>

using ColorSource = std::function<QColor()>;

/// A flat button showing one symbol (and optionally a text after it) in a colour.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, ColorSource color, int size, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setColor(ColorSource color);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ColorSource m_color;
    int m_size;
};

/// A text (optionally after a symbol) on a capsule: `fill` behind, `ink` for text and symbol.
/// Clickable when it has an action.
class CapsuleChip : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleChip(const QString& text, const QFont& font, ColorSource ink, ColorSource fill, QMargins padding, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol) { m_symbol = symbol; updateGeometry(); }
    void setInk(ColorSource ink) { m_ink = std::move(ink); update(); }
    QColor ink() const { return m_ink(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ColorSource m_ink;
    ColorSource m_fill;
    QMargins m_padding;
};

/// A container drawn as a capsule (or a rounded rectangle) of one fill colour.
class CapsuleBox : public QWidget {
    Q_OBJECT
public:
    explicit CapsuleBox(ColorSource fill, QWidget* parent = nullptr, qreal radius = -1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorSource m_fill;
    qreal m_radius;
};

/// A small turning arc.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 14, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};
