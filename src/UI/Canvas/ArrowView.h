#pragma once
// One arrow of the classic canvas: a curve from the centre of one node to the centre of
// another, lifted 15 points in its middle, with an open head of two 10-point strokes at 30° on
// either side of the line's direction; both ends mapped by the surface's zoom and pan while the
// line and the head keep their size in points. An arrow with an end that names no node draws
// nothing, and it never takes the pointer.

#include "Study/Records/TranscriptionDynamicCanvas.h"

#include <QPointF>
#include <optional>

class QPainter;

namespace ArrowView {
struct Geometry {
    QPointF start, end, control;
    QPointF headLeft, headRight; ///< where the head's two strokes end
};
/// The drawing for `arrow` among `nodes` at the surface's scale and offset; none when an end is
/// missing.
std::optional<Geometry> geometry(const TranscriptionDynamicCanvas::CanvasNode& arrow, const QList<TranscriptionDynamicCanvas::CanvasNode>& nodes,
                                 double scale, QPointF offset);
/// Strokes the curve and the head in the accent colour at half opacity, 1.5 points wide.
void paint(QPainter& painter, const Geometry& geometry);
}
