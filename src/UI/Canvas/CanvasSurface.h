#pragma once
// The drawing area of the classic canvas: a line grid that moves and scales with the view, the
// arrows, a card for every shell (nested ones included) and every free block. Ctrl+wheel or a
// pinch zooms (0.2 … 4, about the top-left corner); dragging empty canvas (or the wheel) pans,
// except while a node is selected with the select tool. A click on empty canvas uses the active
// tool: a text block, a shell, an empty selection; the arrow tool joins the next two clicked
// nodes. The Delete key deletes the selection. Each completed change runs the save action, and
// a block's typed text is saved when its editing ends.

#include "UI/Canvas/CanvasNodeViews.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

class CanvasSurface : public QWidget {
    Q_OBJECT
public:
    CanvasSurface(CanvasViewModel& vm, std::function<void()> onSave, QWidget* parent = nullptr);

    double canvasScale() const { return m_scale; }
    QSizeF canvasOffset() const { return m_offset; }
    CanvasEditingState& editing() { return m_editing; }
    const std::optional<QString>& arrowFromID() const { return m_arrowFromID; }

    /// Canvas point ↔ surface point.
    QPointF toSurface(QPointF canvasPoint) const;
    QPointF toCanvas(QPointF surfacePoint) const;
    /// The card of a node (shells and free blocks), or null.
    CanvasCard* card(const QString& id) const { return m_cards.value(id); }
    QList<CanvasCard*> cards() const { return m_cards.values(); }

    // ---- the gestures, as the events call them ----
    /// A magnification in progress (`magnification` × the scale when the last one ended).
    void magnify(double magnification);
    void endMagnification();
    void pan(QSizeF translation);
    void endPan();
    /// A click on empty canvas at a surface point.
    void clickEmpty(QPointF surfacePoint);
    /// A click on a node with the arrow tool.
    void arrowClick(const QString& id);
    /// The x positions of the vertical grid lines and the y of the horizontal ones.
    QList<double> verticalGridLines() const;
    QList<double> horizontalGridLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void layoutCards();
    void save();

    CanvasViewModel& m_vm;
    std::function<void()> m_onSave;
    CanvasEditingState m_editing;
    CanvasNodeContext m_context;
    QHash<QString, CanvasCard*> m_cards;
    double m_scale = 1, m_lastScale = 1;
    QSizeF m_offset{0, 0}, m_lastOffset{0, 0}; // a default QSizeF is (−1, −1)
    std::optional<QString> m_arrowFromID;
    /// The content of the block whose editing began, to save it when the editing ends changed.
    std::optional<QString> m_editStartContent;
    bool m_pressed = false, m_panning = false;
    QPointF m_pressAt;
};
