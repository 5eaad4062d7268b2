#pragma once
// Small pieces of the notes screens: the list's tag filter chips and the player's progress bar,
// beside the shared symbol buttons, capsules and spinner of the kit. Colours are read again at
// every paint, so a new accent colour shows at the next redraw.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <functional>

#include "UI/Kit/SymbolWidgets.h"
#include "UI/Kit/HoverTracking.h"

/// The list's tag filter: semibold on the accent colour while selected, a faint accent while
/// hovered, the text-background colour otherwise.
class NoteTagFilterChip : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    NoteTagFilterChip(const QString& name, bool isSelected, std::function<void()> action, QWidget* parent = nullptr);
    QString name() const { return text(); }
    bool isSelected() const { return m_selected; }
    QColor backgroundColor() const;
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;
    bool m_selected;
};

/// The player's bar: a faint track and an accent fill of `progress` (0 to 1). A press or drag
/// anywhere on it reports the pointer's x and the bar's width.
class PlaybackBar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackBar(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }
    QSize sizeHint() const override { return {200, 12}; }

signals:
    void scrubbed(double x, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double m_progress = 0;
};

namespace NoteWidgets {
QColor accent();
/// A plain label in a font and colour (no rich text).
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
}
