#include "UI/Canvas/CanvasNodeViews.h"

#include "UI/Canvas/CanvasLook.h"
#include "UI/Canvas/RichBlockView.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using namespace CanvasLook;

namespace {
constexpr int kDragThreshold = 10;

/// A text editor for a block: plain text, no frame, no scrolling of its own (it grows with its
/// text), Escape or Ctrl+Return ends the editing.
class BlockEditor : public QPlainTextEdit {
public:
    BlockEditor(CanvasEditingState* editing, QWidget* parent) : QPlainTextEdit(parent), m_editing(editing)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(body());
        setMinimumHeight(40);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override
    {
        const int lines = std::max(2, int(document()->size().height()));
        return {QPlainTextEdit::sizeHint().width(), std::max(40, lines * fontMetrics().lineSpacing() + 12)};
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool submit = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
        if (event->key() == Qt::Key_Escape || submit) {
            m_editing->setEditingID(std::nullopt);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    CanvasEditingState* m_editing;
};

/// A scroll area whose scrolling can be switched off (wheel and bars alike).
class RichArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    bool scrolls = false;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (scrolls)
            QScrollArea::wheelEvent(event);
        else
            event->ignore();
    }
};

void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}
}

// ---- shared editing state ---------------------------------------------------------------------

void CanvasEditingState::setEditingID(const std::optional<QString>& id)
{
    if (id == m_id)
        return;
    const std::optional<QString> previous = m_id;
    m_id = id;
    emit editingChanged(previous);
}

// ---- the card ---------------------------------------------------------------------------------

CanvasCard::CanvasCard(const CanvasNodeContext& context, const Node& node, QWidget* parent) : QFrame(parent), m_context(context), m_node(node)
{
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("node-") + node.id);
}

bool CanvasCard::isSelected() const { return m_context.vm->selectedIDs().contains(m_node.id); }

void CanvasCard::setPlacement(const QRect& rect)
{
    m_placement = rect;
    place();
}

void CanvasCard::setNode(const Node& node)
{
    m_node = node;
    update();
}

void CanvasCard::place()
{
    QRect r = m_placement;
    r.setHeight(std::max(r.height(), neededHeight()));
    setGeometry(r.translated(m_dragOffset));
}

void CanvasCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->globalPosition().toPoint();
}

void CanvasCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPoint delta = event->globalPosition().toPoint() - m_pressAt;
    if (!m_dragging && std::max(std::abs(delta.x()), std::abs(delta.y())) < kDragThreshold)
        return;
    m_dragging = true;
    m_dragOffset = delta;
    // A selection that already holds the node (alone or with others) stays as it is.
    if (!isSelected())
        m_context.vm->setSelectedIDs({m_node.id});
    place();
}

void CanvasCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        const QPoint moved = m_dragOffset;
        m_dragOffset = {};
        const double scale = m_context.scale ? m_context.scale() : 1.0;
        const QString id = m_node.id;
        m_context.vm->moveNode(id, moved.x() / scale, moved.y() / scale);
        place();
        if (m_context.onSave)
            m_context.onSave();
        return;
    }
    CanvasViewModel* vm = m_context.vm;
    if (vm->activeTool() == CanvasTool::arrow && m_context.arrowClick) {
        m_context.arrowClick(m_node.id);
        return;
    }
    if (!clickSelects())
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        QSet<QString> ids = vm->selectedIDs();
        if (ids.contains(m_node.id))
            ids.remove(m_node.id);
        else
            ids.insert(m_node.id);
        vm->setSelectedIDs(ids);
    } else {
        vm->setSelectedIDs({m_node.id});
    }
}

void CanvasCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        doubleClicked(event->position().toPoint());
}

void CanvasCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    hoverChanged();
    update();
    QFrame::enterEvent(event);
}

void CanvasCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    hoverChanged();
    update();
    QFrame::leaveEvent(event);
}

// ---- inline block -----------------------------------------------------------------------------

InlineBlockView::InlineBlockView(const CanvasNodeContext& context, const Node& node, QWidget* parent)
    : CanvasHoverBlock(parent), m_context(context), m_node(node)
{
    setObjectName(QStringLiteral("row-") + node.id);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    connect(m_context.editing, &CanvasEditingState::editingChanged, this, [this](const std::optional<QString>& previous) {
        if ((previous && *previous == m_node.id) || isEditing())
            refresh();
    });
    refresh();
}

bool InlineBlockView::isEditing() const { return m_context.editing->isEditing(m_node.id); }

QString InlineBlockView::shownText() const { return m_text ? m_text->text() : QString(); }

void InlineBlockView::setNode(const Node& node)
{
    m_node = node;
    if (!isEditing())
        refresh();
}

void InlineBlockView::refresh()
{
    if (isEditing()) {
        showEditor([this] {
            auto* editor = new BlockEditor(m_context.editing, this);
            editor->setObjectName(QStringLiteral("inlineEditor"));
            return editor;
        }, m_node.content, textBackground(), [this](const QString& text) { m_context.vm->updateContent(m_node.id, text); });
    } else {
        showText([this] {
            QLabel* text = wrapped(QString(), body(), primary(), this);
            text->setObjectName(QStringLiteral("inlineText"));
            return text;
        });
        const bool empty = m_node.content.isEmpty();
        m_text->setText(empty ? QStringLiteral("Type something\u2026") : m_node.content);
        setTextColor(m_text, empty ? tertiary() : primary());
    }
    updateGeometry();
}

void InlineBlockView::openEditor() { m_context.editing->setEditingID(m_node.id); }

void InlineBlockView::paintEvent(QPaintEvent*) { paintBackground(isEditing() ? std::optional<QColor>(textBackground()) : std::nullopt); }

// ---- shell ------------------------------------------------------------------------------------

ShellNodeView::ShellNodeView(const CanvasNodeContext& context, const Node& node, QWidget* parent) : CanvasCard(context, node, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    m_title = label(QString(), title(), primary(), m_titleBar);
    m_title->setObjectName(QStringLiteral("shellTitle"));
    bar->addWidget(m_title, 1);
    auto* add = new SymbolButton(QStringLiteral("plus"), [] { return accent(); }, 11, m_titleBar);
    add->setObjectName(QStringLiteral("addBlock"));
    add->setToolTip(QStringLiteral("Add a block to this section"));
    add->setAccessibleName(QStringLiteral("Add block"));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, [this] {
        const Canvas::CanvasFrame f = m_node.frame;
        const QPointer<ShellNodeView> self(this);
        const QString added = m_context.vm->addBlock(m_node.id, QPointF(f.x + f.w / 2, f.y + f.h / 2));
        if (!self)
            return;
        // The new block gets a row even when the section's earlier blocks are not all shown.
        if (!m_pinned.contains(added)) {
            m_pinned.insert(added);
            refreshRows();
        }
        if (m_context.onSave)
            m_context.onSave();
    });
    m_add = add;
    bar->addWidget(add);
    column->addWidget(m_titleBar);
    column->addWidget(rule(Qt::Horizontal, this));
    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(4);
    auto* more = showMoreButton(rows);
    connect(more, &QAbstractButton::clicked, this, [this] {
        m_rowLimit += kRowPage;
        refreshRows();
    });
    m_more = more;
    column->addWidget(rows);
    column->addStretch(1);
    // The selection only changes how the card is drawn and whether its add button shows.
    connect(m_context.vm, &CanvasViewModel::selectedIDsChanged, this, [this] {
        hoverChanged();
        update();
    });
    refresh();
}

QString ShellNodeView::shownTitle() const { return m_title ? m_title->text() : QString(); }

bool ShellNodeView::clickSelects() const { return m_context.vm->activeTool() == CanvasTool::select; }

QList<InlineBlockView*> ShellNodeView::rows() const { return m_rowViews; }

void ShellNodeView::setNode(const Node& node)
{
    CanvasCard::setNode(node);
    refresh();
}

void ShellNodeView::refresh()
{
    if (!m_titleEditor) {
        const bool empty = m_node.title.isEmpty();
        m_title->setText(empty ? QStringLiteral("Section") : m_node.title);
        setTextColor(m_title, empty ? tertiary() : primary());
    }
    m_add->setVisible(isSelected() || isHovered());
    refreshRows();
}

void ShellNodeView::refreshRows()
{
    // The child blocks: named in childIDs, in list order, each once, by sortOrder. Rows are made
    // for the first pages and the pinned blocks; the others are counted on the "Show more" button.
    QList<Node> shown;
    int total = 0, firstPages = 0;
    // Only the blocks that get rows are copied: a section may hold tens of thousands.
    for (const Node* n : CanvasReadingOrder::childPointers(m_context.vm->nodes(), m_node)) {
        if (n->kind != Canvas::NodeKind::block)
            continue;
        const bool onPage = total++ < m_rowLimit;
        if (onPage || m_pinned.contains(n->id)) {
            shown << *n;
            firstPages += onPage ? 1 : 0;
        }
    }
    QHash<QString, InlineBlockView*> existing;
    for (InlineBlockView* row : std::as_const(m_rowViews))
        existing.insert(row->id(), row);
    QList<InlineBlockView*> ordered;
    for (const Node& child : std::as_const(shown)) {
        InlineBlockView* row = existing.take(child.id);
        if (row)
            row->setNode(child);
        else
            row = new InlineBlockView(m_context, child, m_rows->parentWidget());
        ordered << row;
    }
    for (InlineBlockView* gone : std::as_const(existing))
        delete gone;
    for (int i = 0; i < ordered.size(); ++i)
        m_rows->insertWidget(i, ordered[i]);
    const int hidden = total - int(shown.size());
    m_rows->insertWidget(firstPages, m_more);
    setShowMoreText(m_more, hidden, kRowPage);
    m_rowViews = ordered;
    place();
    update();
}

int ShellNodeView::neededHeight() const
{
    const int stored = int(std::round(m_node.frame.h));
    return layout() ? std::max(stored, layout()->totalHeightForWidth(std::max(1, int(std::round(m_node.frame.w))))) : stored;
}

void ShellNodeView::hoverChanged() { m_add->setVisible(isSelected() || isHovered()); }

void ShellNodeView::beginTitleEdit()
{
    if (m_titleEditor)
        return;
    m_title->hide();
    m_titleEditor = sectionTitleEditor(QStringLiteral("shellTitleEditor"), title(), m_node.title, m_titleBar, [this] { commitTitle(); });
    QPalette p = m_titleEditor->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    m_titleEditor->setPalette(p);
    static_cast<QHBoxLayout*>(m_titleBar->layout())->insertWidget(0, m_titleEditor, 1);
    m_titleEditor->setFocus();
    m_titleEditor->selectAll();
}

void ShellNodeView::commitTitle()
{
    if (!m_titleEditor)
        return;
    const QString text = closeTitleEditor(m_titleEditor, m_title);
    m_context.vm->updateTitle(m_node.id, text);
    refresh();
    if (m_context.onSave)
        m_context.onSave();
}

void ShellNodeView::doubleClicked(QPoint at)
{
    if (m_titleBar->geometry().contains(at))
        beginTitleEdit();
}

void ShellNodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, 12, 12);
    p.fillPath(card, faded(controlBackground(), 0.9));
    p.save();
    p.setClipPath(card);
    p.fillRect(QRectF(0, 0, width(), m_titleBar->geometry().bottom() + 1), faded(accent(), 0.06));
    p.restore();
    QColor outline = separator();
    qreal width = 1;
    if (isSelected()) {
        outline = accent();
        width = 2;
    } else if (isHovered()) {
        outline = faded(accent(), 0.5);
    }
    p.setPen(QPen(outline, width));
    p.drawPath(card);
}

// ---- free block -------------------------------------------------------------------------------

BlockNodeView::BlockNodeView(const CanvasNodeContext& context, const Node& node, QWidget* parent) : CanvasCard(context, node, parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(m_context.editing, &CanvasEditingState::editingChanged, this, [this](const std::optional<QString>& previous) {
        if ((previous && *previous == m_node.id) || isEditing())
            rebuild();
    });
    connect(m_context.vm, &CanvasViewModel::selectedIDsChanged, this, [this] { update(); });
    rebuild();
}

bool BlockNodeView::isEditing() const { return m_context.editing->isEditing(m_node.id); }

QString BlockNodeView::shownText() const { return m_text ? m_text->text() : QString(); }

void BlockNodeView::setNode(const Node& node)
{
    const bool typeChanged = node.blockType != m_node.blockType;
    CanvasCard::setNode(node);
    if (!isEditing() || typeChanged)
        rebuild();
}

void BlockNodeView::rebuild()
{
    const bool plain = m_node.blockType == Canvas::BlockType::text || m_node.blockType == Canvas::BlockType::unknown;
    const bool editing = isEditing() && m_node.blockType == Canvas::BlockType::text;
    if (!editing && m_editor) {
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if ((editing || !plain) && m_text) {
        m_text->deleteLater();
        m_text = nullptr;
    }
    if (plain && m_rich) {
        m_rich->deleteLater();
        m_rich = nullptr;
        m_richKey.clear();
    }
    if (editing) {
        if (!m_editor) {
            m_editor = new BlockEditor(m_context.editing, this);
            m_editor->setObjectName(QStringLiteral("blockEditor"));
            m_editor->setPlainText(m_node.content);
            m_editor->document()->setDocumentMargin(8);
            QPalette p = m_editor->palette();
            p.setColor(QPalette::Base, Qt::transparent);
            m_editor->setPalette(p);
            connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_context.vm->updateContent(m_node.id, m_editor->toPlainText()); });
            m_column->addWidget(m_editor);
            m_editor->setFocus();
        }
    } else if (plain) {
        if (!m_text) {
            m_text = wrapped(QString(), body(), primary(), this);
            m_text->setObjectName(QStringLiteral("blockText"));
            m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_text->setMargin(8);
            m_column->addWidget(m_text, 1);
        }
        const bool empty = m_node.content.isEmpty();
        m_text->setText(empty ? QStringLiteral("Double-click to edit") : m_node.content);
        setTextColor(m_text, empty ? tertiary() : primary());
    } else {
        const QString key = m_node.toJson().value(QStringLiteral("blockPayload")).toString() + m_node.content + Canvas::rawValue(m_node.blockType);
        if (!m_rich || key != m_richKey) {
            delete m_rich;
            auto* area = new RichArea(this);
            area->setObjectName(QStringLiteral("richArea"));
            area->setFrameShape(QFrame::NoFrame);
            area->setWidgetResizable(true);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->viewport()->setAutoFillBackground(false);
            auto* content = new RichBlockView(m_node, area);
            content->setAutoFillBackground(false);
            area->setWidget(content);
            m_column->addWidget(area, 1);
            m_rich = area;
            m_richKey = key;
        }
        auto* area = static_cast<RichArea*>(m_rich);
        area->scrolls = m_node.frame.h >= 200;
        area->setVerticalScrollBarPolicy(area->scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    update();
}

void BlockNodeView::doubleClicked(QPoint)
{
    // A typed block opens no editor, but the double click still ends another block's editing.
    m_context.editing->setEditingID(m_node.id);
}

void BlockNodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, textBackground());
    if (isSelected())
        p.setPen(QPen(accent(), 2));
    else if (isHovered())
        p.setPen(QPen(separator(), 1));
    else
        return;
    p.drawPath(card);
}

#include "moc_CanvasNodeViews.cpp"
