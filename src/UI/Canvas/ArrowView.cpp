#include "UI/Canvas/ArrowView.h"

#include "Canvas/CanvasViewModel.h"
#include "UI/Canvas/CanvasLook.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

using Node = TranscriptionDynamicCanvas::CanvasNode;

namespace ArrowView {

namespace {
std::optional<QPointF> centre(const std::optional<QString>& id, const QList<Node>& nodes)
{
    if (!id)
        return std::nullopt;
    const Node* n = CanvasReadingOrder::find(nodes, *id);
    if (!n)
        return std::nullopt;
    return QPointF(n->frame.x + n->frame.w / 2, n->frame.y + n->frame.h / 2);
}
}

std::optional<Geometry> geometry(const Node& arrow, const QList<Node>& nodes, double scale, QPointF offset)
{
    const std::optional<QPointF> from = centre(arrow.fromID, nodes), to = centre(arrow.toID, nodes);
    if (!from || !to)
        return std::nullopt;
    Geometry g;
    g.start = *from * scale + offset;
    g.end = *to * scale + offset;
    const QPointF mid = (g.start + g.end) / 2;
    g.control = QPointF(mid.x(), mid.y() - 30);
    const double theta = std::atan2(g.end.y() - mid.y(), g.end.x() - mid.x());
    const double spread = std::numbers::pi / 6;
    g.headLeft = QPointF(g.end.x() - 10 * std::cos(theta - spread), g.end.y() - 10 * std::sin(theta - spread));
    g.headRight = QPointF(g.end.x() - 10 * std::cos(theta + spread), g.end.y() - 10 * std::sin(theta + spread));
    return g;
}

void paint(QPainter& painter, const Geometry& g)
{
    QPen pen(CanvasLook::faded(CanvasLook::accent(), 0.5), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath curve(g.start);
    curve.quadTo(g.control, g.end);
    painter.drawPath(curve);
    QPainterPath head(g.end);
    head.lineTo(g.headLeft);
    head.moveTo(g.end);
    head.lineTo(g.headRight);
    painter.drawPath(head);
    painter.restore();
}

}
