#include "UI/Canvas/CanvasSurface.h"

#include "UI/Canvas/ArrowView.h"
#include "UI/Canvas/CanvasLook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;

namespace {
constexpr double kGrid = 32, kMinScale = 0.2, kMaxScale = 4;
constexpr int kPanThreshold = 4;
}

CanvasSurface::CanvasSurface(CanvasViewModel& vm, std::function<void()> onSave, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("canvasSurface"));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    m_context.vm = &m_vm;
    m_context.editing = &m_editing;
    m_context.scale = [this] { return m_scale; };
    m_context.onSave = [this] { save(); };
    m_context.arrowClick = [this](const QString& id) { arrowClick(id); };
    connect(&m_vm, &CanvasViewModel::nodesChanged, this, &CanvasSurface::sync);
    connect(&m_vm, &CanvasViewModel::selectedIDsChanged, this, [this] { update(); });
    connect(&m_editing, &CanvasEditingState::editingChanged, this, [this](const std::optional<QString>& previous) {
        // The block that stops being edited: its text reaches the note now.
        if (previous) {
            const Node* n = m_vm.node(*previous);
            if (n && m_editStartContent && n->content != *m_editStartContent)
                save();
        }
        const Node* now = m_editing.editingID() ? m_vm.node(*m_editing.editingID()) : nullptr;
        m_editStartContent = now ? std::optional<QString>(now->content) : std::nullopt;
    });
    sync();
}

void CanvasSurface::save()
{
    // What is saved now counts as the start of the edit still in progress.
    if (const auto& id = m_editing.editingID())
        if (const Node* n = m_vm.node(*id))
            m_editStartContent = n->content;
    if (m_onSave)
        m_onSave();
}

QPointF CanvasSurface::toSurface(QPointF p) const { return {p.x() * m_scale + m_offset.width(), p.y() * m_scale + m_offset.height()}; }
QPointF CanvasSurface::toCanvas(QPointF p) const { return {(p.x() - m_offset.width()) / m_scale, (p.y() - m_offset.height()) / m_scale}; }

void CanvasSurface::sync()
{
    QHash<QString, CanvasCard*> old = m_cards;
    QHash<QString, CanvasCard*> now;
    QList<CanvasCard*> shells, blocks;
    for (const Node& n : m_vm.nodes()) {
        const bool shell = n.kind == Canvas::NodeKind::shell;
        const bool freeBlock = n.kind == Canvas::NodeKind::block && !n.parentID;
        if ((!shell && !freeBlock) || now.contains(n.id))
            continue;
        CanvasCard* card = old.take(n.id);
        const bool fits = card && (shell ? qobject_cast<ShellNodeView*>(card) != nullptr : qobject_cast<BlockNodeView*>(card) != nullptr);
        if (card && !fits) {
            delete card;
            card = nullptr;
        }
        if (card) {
            card->setNode(n);
        } else {
            card = shell ? static_cast<CanvasCard*>(new ShellNodeView(m_context, n, this)) : new BlockNodeView(m_context, n, this);
            card->show();
        }
        now.insert(n.id, card);
        (shell ? shells : blocks) << card;
    }
    for (CanvasCard* gone : std::as_const(old))
        delete gone;
    m_cards = now;
    // Shells under free blocks, each in list order.
    for (CanvasCard* c : std::as_const(shells))
        c->raise();
    for (CanvasCard* c : std::as_const(blocks))
        c->raise();
    if (m_editing.editingID() && !m_vm.node(*m_editing.editingID()))
        m_editing.setEditingID(std::nullopt);
    layoutCards();
}

void CanvasSurface::layoutCards()
{
    for (CanvasCard* card : std::as_const(m_cards)) {
        const Canvas::CanvasFrame f = card->node().frame;
        const QPointF centre = toSurface({f.x + f.w * 0.5, f.y + f.h * 0.5});
        const int w = int(std::round(f.w)), h = int(std::round(f.h));
        card->setPlacement(QRect(int(std::round(centre.x() - f.w / 2)), int(std::round(centre.y() - f.h / 2)), w, h));
    }
    update();
}

void CanvasSurface::resizeEvent(QResizeEvent*) { layoutCards(); }

QList<double> CanvasSurface::verticalGridLines() const
{
    QList<double> out;
    const double s = kGrid * m_scale;
    for (double x = std::fmod(m_offset.width(), s); x < width(); x += s)
        out << x;
    return out;
}

QList<double> CanvasSurface::horizontalGridLines() const
{
    QList<double> out;
    const double s = kGrid * m_scale;
    for (double y = std::fmod(m_offset.height(), s); y < height(); y += s)
        out << y;
    return out;
}

void CanvasSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), CanvasLook::windowBackground());
    p.setPen(QPen(CanvasLook::faded(CanvasLook::secondary(), 0.06), 1));
    for (double x : verticalGridLines())
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    for (double y : horizontalGridLines())
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    const QPointF offset(m_offset.width(), m_offset.height());
    for (const Node& arrow : m_vm.arrows())
        if (const auto g = ArrowView::geometry(arrow, m_vm.nodes(), m_scale, offset))
            ArrowView::paint(p, *g);
    // The cards' shadows, under the cards (a card paints inside its own rectangle only).
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (CanvasCard* card : std::as_const(m_cards)) {
        const bool shell = qobject_cast<ShellNodeView*>(card) != nullptr;
        const bool strong = shell && card->isSelected();
        const qreal radius = shell ? 12 : 8, spread = shell ? (strong ? 8 : 4) : 3, alpha = shell ? (strong ? 0.20 : 0.08) : 0.06;
        const QRectF r = QRectF(card->geometry()).translated(0, shell ? 2 : 1);
        for (int i = 1; i <= 3; ++i) {
            const qreal grow = spread * i / 3.0;
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
            p.fillPath(path, QColor(0, 0, 0, int(255 * alpha / 3)));
        }
    }
}

void CanvasSurface::magnify(double magnification)
{
    m_scale = std::max(std::min(magnification * m_lastScale, kMaxScale), kMinScale);
    layoutCards();
}

void CanvasSurface::endMagnification() { m_lastScale = m_scale; }

void CanvasSurface::pan(QSizeF translation)
{
    if (!m_vm.selectedIDs().isEmpty() && m_vm.activeTool() == CanvasTool::select)
        return;
    m_offset = m_lastOffset + translation;
    layoutCards();
}

void CanvasSurface::endPan() { m_lastOffset = m_offset; }

void CanvasSurface::clickEmpty(QPointF surfacePoint)
{
    const QPointF p = toCanvas(surfacePoint);
    m_editing.setEditingID(std::nullopt);
    switch (m_vm.activeTool()) {
    case CanvasTool::select: m_vm.setSelectedIDs({}); break;
    case CanvasTool::text:
        m_vm.addBlock(std::nullopt, p);
        save();
        break;
    case CanvasTool::shell:
        m_vm.addShell(p);
        save();
        break;
    case CanvasTool::arrow: m_arrowFromID.reset(); break;
    }
}

void CanvasSurface::arrowClick(const QString& id)
{
    if (!m_arrowFromID) {
        m_arrowFromID = id;
        m_vm.setSelectedIDs({id});
        return;
    }
    const QString from = *m_arrowFromID;
    m_arrowFromID.reset();
    m_vm.addArrow(from, id);
    m_vm.setSelectedIDs({});
    save();
}

void CanvasSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_panning = false;
    m_pressAt = event->position();
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressAt;
    if (!m_panning && std::hypot(delta.x(), delta.y()) < kPanThreshold)
        return;
    m_panning = true;
    pan(QSizeF(delta.x(), delta.y()));
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_panning) {
        m_panning = false;
        endPan();
        return;
    }
    clickEmpty(event->position());
}

void CanvasSurface::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const double steps = event->angleDelta().y() / 120.0;
        magnify(std::pow(1.1, steps));
        endMagnification();
    } else {
        const QPoint by = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
        m_lastOffset = m_offset;
        pan(QSizeF(by.x(), by.y()));
        endPan();
    }
    event->accept();
}

bool CanvasSurface::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each step of a pinch reports the change since the last one.
            m_lastScale = m_scale;
            magnify(1.0 + gesture->value());
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            endMagnification();
            return true;
        }
    }
    return QWidget::event(event);
}

void CanvasSurface::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        m_vm.deleteSelected();
        save();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "moc_CanvasSurface.cpp"
