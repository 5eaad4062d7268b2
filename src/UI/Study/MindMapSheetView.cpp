#include "UI/Study/MindMapSheetView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NoteStore.h"
#include "Study/MindMapOutline.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/StudyWidgets.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

using MindMapNode = TranscriptionMindMap::MindMapNode;

namespace {
struct BoxLook {
    QSizeF size;
    qreal radius;
    QFont font;
    qreal labelWidth;
};

BoxLook boxLook(int depth)
{
    if (depth == 0)
        return {{140, 40}, 20, Theme::font(14, QFont::DemiBold), 128};
    if (depth == 1)
        return {{120, 30}, 8, Theme::font(13, QFont::Normal), 108};
    return {{100, 30}, 8, Theme::font(11, QFont::Normal), 88};
}

/// The label in at most two lines of `width`, broken between words; a line that still does not
/// fit, and the second line when more follows, end in "…".
QStringList twoLines(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == 1;
        const QString piece = last ? text.mid(line.textStart()).simplified() : text.mid(line.textStart(), line.textLength()).trimmed();
        lines << metrics.elidedText(piece, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}
}

// ---- MindMapCanvas --------------------------------------------------------------------------------

MindMapCanvas::MindMapCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mindMapCanvas"));
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MindMapCanvas::setMindMap(const std::optional<TranscriptionMindMap>& map)
{
    m_map = map;
    update();
}

QPointF MindMapCanvas::childOffset(int index, int count, int depth)
{
    const qreal radius = depth == 0 ? 170 : depth == 1 ? 110 : 80;
    qreal degrees;
    if (depth == 0)
        degrees = -90 + index * 360.0 / std::max(count, 1);
    else
        degrees = count <= 1 ? -60 : -60 + index * 120.0 / (count - 1);
    const qreal angle = degrees * std::numbers::pi / 180;
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

QColor MindMapCanvas::nodeColor(const QString& id)
{
    static const QColor colors[] = {QColor(0x0A, 0x84, 0xFF), QColor(0xBF, 0x5A, 0xF2), QColor(0xFF, 0x9F, 0x0A),
                                    QColor(0x30, 0xD1, 0x58), QColor(0xFF, 0x37, 0x5F), QColor(0x40, 0xC8, 0xE0)};
    return colors[qHash(id) % 6];
}

QHash<QString, QPointF> MindMapCanvas::layout() const
{
    QHash<QString, QPointF> out;
    if (!m_map)
        return out;
    std::function<void(const MindMapNode&, QPointF, int)> walk = [&](const MindMapNode& node, QPointF at, int depth) {
        out.insert(node.id, at);
        for (int i = 0; i < node.children.size(); ++i)
            walk(node.children[i], at + childOffset(i, int(node.children.size()), depth), depth + 1);
    };
    walk(m_map->root, {0, 0}, 0);
    return out;
}

void MindMapCanvas::pinchChanged(qreal magnification)
{
    m_scale = std::clamp(m_lastScale * magnification, minScale, maxScale);
    update();
}

void MindMapCanvas::pinchEnded() { m_lastScale = m_scale; }

void MindMapCanvas::dragChanged(QPointF translation)
{
    m_offset = m_lastOffset + translation;
    update();
}

void MindMapCanvas::dragEnded() { m_lastOffset = m_offset; }

void MindMapCanvas::resetView()
{
    m_scale = m_lastScale = 1;
    m_offset = m_lastOffset = QPointF();
    update();
}

bool MindMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (std::abs(pinch->totalScaleFactor() - 1) >= 0.01)
                pinchChanged(pinch->totalScaleFactor());
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                pinchEnded();
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

void MindMapCanvas::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    pinchChanged(std::pow(1.0015, event->angleDelta().y()));
    pinchEnded();
    event->accept();
}

void MindMapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position();
}

void MindMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF translation = event->position() - *m_pressAt;
    if (!m_dragging && std::hypot(translation.x(), translation.y()) >= 10) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging)
        dragChanged(translation);
}

void MindMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragging)
        dragEnded();
    m_dragging = false;
    m_pressAt.reset();
    setCursor(Qt::OpenHandCursor);
}

void MindMapCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    if (!m_map)
        return;
    p.translate(width() / 2.0 + m_offset.x(), height() / 2.0 + m_offset.y());
    p.scale(m_scale, m_scale);
    paintNode(p, m_map->root, {0, 0}, std::nullopt, 0);
}

void MindMapCanvas::paintNode(QPainter& p, const MindMapNode& node, QPointF position, std::optional<QPointF> parent, int depth) const
{
    const QColor color = depth == 0 ? Color::accent() : nodeColor(node.id);
    if (parent) {
        QPen line(ScreenWidgets::withAlpha(color, 0.35), depth == 1 ? 2 : 1);
        line.setCapStyle(Qt::RoundCap);
        p.setPen(line);
        p.drawLine(*parent, position);
    }
    for (int i = 0; i < node.children.size(); ++i)
        paintNode(p, node.children[i], position + childOffset(i, int(node.children.size()), depth), position, depth + 1);

    const BoxLook look = boxLook(depth);
    const QRectF box(position.x() - look.size.width() / 2, position.y() - look.size.height() / 2, look.size.width(), look.size.height());
    QPainterPath path;
    path.addRoundedRect(box, look.radius, look.radius);
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 2), look.radius, look.radius);
    p.fillPath(shadow, ScreenWidgets::withAlpha(color, 0.15));
    if (depth == 0) {
        p.fillPath(path, color);
    } else {
        p.fillPath(path, Theme::themeBackground());
        p.fillPath(path, ScreenWidgets::withAlpha(color, 0.12));
        p.setPen(QPen(ScreenWidgets::withAlpha(color, 0.5), 1));
        p.drawPath(path);
    }
    p.setPen(depth == 0 ? QColor(Qt::white) : Theme::themeTextPrimary());
    p.setFont(look.font);
    const QStringList lines = twoLines(node.label, look.font, look.labelWidth);
    const qreal lineHeight = QFontMetricsF(look.font).height();
    qreal y = position.y() - lineHeight * lines.size() / 2;
    for (const QString& line : lines) {
        p.drawText(QRectF(position.x() - look.labelWidth / 2, y, look.labelWidth, lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

// ---- MindMapSheetView -----------------------------------------------------------------------------

MindMapSheetView::MindMapSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent)
    : QDialog(parent), m_id(persistentId), m_services(std::move(services))
{
    QVBoxLayout* column = StudySheet::frame(this, QStringLiteral("MindMapSheetView"), QStringLiteral("Mind Map"));
    setMinimumSize(700, 520);
    resize(760, 640);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(12);
    header->addLayout(StudySheet::titles(this, QStringLiteral("Mind Map"), nullptr, nullptr));
    header->addStretch(1);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("mindMapExport"));
    m_export->setText(QStringLiteral("Export"));
    m_export->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.up"), Theme::themeTextSecondary()));
    m_export->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_export->setAutoRaise(true);
    m_export->setFont(Theme::font(13, QFont::Normal));
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_export);
    menu->addAction(QStringLiteral("Copy as Markdown"), this, &MindMapSheetView::copyAsMarkdown);
    menu->addAction(QStringLiteral("Copy as OPML"), this, &MindMapSheetView::copyAsOPML);
    m_export->setMenu(menu);
    header->addWidget(m_export);
    auto* fit = new SymbolButton(QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), [] { return Theme::themeTextSecondary(); }, 14, this);
    fit->setObjectName(QStringLiteral("mindMapFit"));
    fit->setAccessibleName(QStringLiteral("Fit"));
    fit->setToolTip(QStringLiteral("Back to the whole map"));
    header->addWidget(fit);
    header->addWidget(StudySheet::closeButton(this));
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));

    m_empty = StudySheet::emptyState(QStringLiteral("circle.hexagongrid.fill"), QStringLiteral("No mind map"), QStringLiteral("mindMapEmpty"), this);
    column->addWidget(m_empty, 1);
    m_canvas = new MindMapCanvas(this);
    column->addWidget(m_canvas, 1);
    connect(fit, &QAbstractButton::clicked, m_canvas, &MindMapCanvas::resetView);
    loadMindMap();
}

void MindMapSheetView::loadMindMap()
{
    const std::optional<Meeting> note = m_services.store->note(m_id);
    m_mindMap = note ? note->toolOutput<TranscriptionMindMap>(ToolID::mindMap) : std::nullopt;
    m_canvas->setMindMap(m_mindMap);
    m_canvas->setVisible(m_mindMap.has_value());
    m_empty->setVisible(!m_mindMap);
    m_export->setVisible(m_mindMap.has_value());
}

void MindMapSheetView::copyAsMarkdown()
{
    if (m_mindMap)
        m_services.copyText(MindMapOutline::outlineMarkdown(m_mindMap->root, 0));
}

void MindMapSheetView::copyAsOPML()
{
    if (m_mindMap)
        m_services.copyText(MindMapOutline::opmlDocument(m_mindMap->root));
}

#include "moc_MindMapSheetView.cpp"
