#pragma once
// A flat symbol button of the screens (the notes' and the meetings'): one symbol, optionally a
// text after it, in a colour read at every paint; dimmed while disabled.

#include <QAbstractButton>
#include <QColor>
#include <functional>

/// A colour read when it is drawn (so a new accent colour shows at the next redraw).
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

