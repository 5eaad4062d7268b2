#include "UI/Canvas/DocumentProjectionView.h"

#include "Base/Icons.h"
#include "UI/Canvas/CanvasLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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
/// The block editor of the document: grows with its text; Ctrl+Return (the submit key of a
/// multi-line field here) or Escape ends the editing.
class DocEditor : public QPlainTextEdit {
public:
    DocEditor(DocumentProjectionView& document, QWidget* parent) : QPlainTextEdit(parent), m_document(document)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(body());
        document.connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override
    {
        const int lines = std::max(2, int(document()->size().height()));
        return {QPlainTextEdit::sizeHint().width(), std::max(40, lines * fontMetrics().lineSpacing() + 16)};
    }
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool submit = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
        if (submit || event->key() == Qt::Key_Escape) {
            m_document.setEditingID(std::nullopt);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    DocumentProjectionView& m_document;
};
}

// ---- the document -----------------------------------------------------------------------------

DocumentProjectionView::DocumentProjectionView(CanvasViewModel& vm, std::function<void()> onSave, std::function<void()> onExportMarkdown, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("documentView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("documentHeader"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, faded(controlBackground(), 0.5));
    header->setPalette(hp);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 8, 24, 8);
    row->addWidget(label(QStringLiteral("Document View"), caption(), secondary(), header));
    row->addStretch(1);
    auto* exportButton = new QPushButton(Icons::symbol(QStringLiteral("square.and.arrow.up"), secondary()), QStringLiteral("Export Markdown"), header);
    exportButton->setObjectName(QStringLiteral("exportMarkdown"));
    exportButton->setFlat(true);
    exportButton->setFont(caption());
    exportButton->setCursor(Qt::PointingHandCursor);
    setInk(exportButton, secondary());
    connect(exportButton, &QPushButton::clicked, this, [onExportMarkdown] { if (onExportMarkdown) onExportMarkdown(); });
    row->addWidget(exportButton);
    column->addWidget(header);
    column->addWidget(rule(Qt::Horizontal, this));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("documentScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    connect(&m_vm, &CanvasViewModel::nodesChanged, this, &DocumentProjectionView::rebuild);
    rebuild();
}

void DocumentProjectionView::setEditingID(const std::optional<QString>& id)
{
    if (id == m_editingID)
        return;
    const std::optional<QString> previous = m_editingID;
    m_editingID = id;
    // The block that stops being edited: what was typed is saved now.
    if (previous) {
        const Node* n = m_vm.node(*previous);
        if (n && m_editStartContent && n->content != *m_editStartContent && m_onSave)
            m_onSave();
    }
    const Node* now = id ? m_vm.node(*id) : nullptr;
    m_editStartContent = now ? std::optional<QString>(now->content) : std::nullopt;
    emit editingIDChanged();
}

QString DocumentProjectionView::signature() const
{
    // Everything shown but the text of the block being edited, which follows the typing.
    QString out;
    std::function<void(const Node&, int)> section = [&](const Node& shell, int depth) {
        out += QStringLiteral("S%1:%2:%3\n").arg(depth).arg(shell.id, shell.title);
        for (const Node& child : CanvasReadingOrder::children(m_vm.nodes(), shell)) {
            if (child.kind == Canvas::NodeKind::shell)
                section(child, depth + 1);
            else if (child.kind == Canvas::NodeKind::block)
                out += QStringLiteral("B:%1:%2\n").arg(child.id, m_editingID == child.id ? QString() : child.content);
        }
    };
    for (const Node& shell : CanvasReadingOrder::topLevelShells(m_vm.nodes()))
        section(shell, 1);
    for (const Node& block : CanvasReadingOrder::freeBlocks(m_vm.nodes()))
        out += QStringLiteral("B:%1:%2\n").arg(block.id, m_editingID == block.id ? QString() : block.content);
    return out;
}

void DocumentProjectionView::rebuild()
{
    const QString now = signature();
    if (m_column && now == m_signature)
        return;
    m_signature = now;
    m_items.clear();
    m_outline.clear();
    m_built = m_hidden = 0;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("documentColumn"));
    auto* outer = new QHBoxLayout(m_column);
    // Room at the end for the tool palette that floats over the bottom of the view.
    outer->setContentsMargins(32, 32, 32, 104);
    auto* content = new QWidget(m_column);
    content->setMaximumWidth(680);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    outer->addWidget(content, 1, Qt::AlignTop);
    outer->addStretch(0);
    QSet<QString> shown;
    for (const Node& shell : CanvasReadingOrder::topLevelShells(m_vm.nodes()))
        addSection(column, shell, 1, shown);
    for (const Node& block : CanvasReadingOrder::freeBlocks(m_vm.nodes()))
        addBlock(column, block);
    auto* more = showMoreButton(content);
    setShowMoreText(more, m_hidden, kItemPage);
    connect(more, &QAbstractButton::clicked, this, [this] {
        m_itemLimit += kItemPage;
        m_signature.clear();
        rebuild();
    });
    column->addWidget(more, 0, Qt::AlignLeft);
    m_more = more;
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    // The next page is added under what the user was reading: the place in the document stays.
    m_column->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (m_editingID && !m_vm.node(*m_editingID))
        setEditingID(std::nullopt);
}

void DocumentProjectionView::addSection(QVBoxLayout* into, const Node& shell, int depth, QSet<QString>& shown)
{
    // A section listed twice (a loop of shells) is shown once.
    if (shown.contains(shell.id))
        return;
    shown.insert(shell.id);
    // Past the page's end a section is not made, only its blocks counted (`into` none).
    ShellSection* section = nullptr;
    if (into && m_built < m_itemLimit) {
        ++m_built;
        section = new ShellSection(m_vm, shell, depth, m_onSave, into->parentWidget());
        m_items.insert(shell.id, section);
        m_outline << QStringLiteral("%1:%2").arg(depth).arg(shell.title.isEmpty() ? QStringLiteral("Untitled") : shell.title);
        into->addWidget(section);
    }
    QVBoxLayout* children = section ? section->childColumn() : nullptr;
    for (const Node& child : CanvasReadingOrder::children(m_vm.nodes(), shell)) {
        if (child.kind == Canvas::NodeKind::shell)
            addSection(children, child, depth + 1, shown);
        else if (child.kind == Canvas::NodeKind::block)
            addBlock(children, child);
    }
}

void DocumentProjectionView::addBlock(QVBoxLayout* into, const Node& block)
{
    if (!into || m_built >= m_itemLimit) {
        ++m_hidden;
        return;
    }
    ++m_built;
    auto* view = new DocBlockView(*this, m_vm, block, into->parentWidget());
    m_items.insert(block.id, view);
    m_outline << QStringLiteral("-:%1").arg(block.content.isEmpty() ? QStringLiteral("Click to add text\u2026") : block.content);
    into->addWidget(view);
}

QStringList DocumentProjectionView::outline() const { return m_outline; }
QWidget* DocumentProjectionView::itemFor(const QString& id) const { return m_items.value(id); }

// ---- a section --------------------------------------------------------------------------------

QFont ShellSection::titleFont(int depth)
{
    if (depth == 1)
        return rounded(20, QFont::DemiBold);
    if (depth == 2)
        return rounded(18, QFont::Medium);
    return rounded(15, QFont::DemiBold);
}

ShellSection::ShellSection(CanvasViewModel& vm, const Node& shell, int depth, std::function<void()> onSave, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_shell(shell), m_depth(depth), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("section-") + shell.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title = label(shell.title.isEmpty() ? QStringLiteral("Untitled") : shell.title, titleFont(depth), primary(), this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setWordWrap(true);
    m_title->installEventFilter(this);
    column->addWidget(m_title);
    auto* indent = new QWidget(this);
    m_children = new QVBoxLayout(indent);
    m_children->setContentsMargins(16, 0, 0, 0);
    m_children->setSpacing(12);
    column->addWidget(indent);
}

bool ShellSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonDblClick) {
        beginTitleEdit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShellSection::beginTitleEdit()
{
    if (m_editor)
        return;
    m_editor = sectionTitleEditor(QStringLiteral("sectionTitleEditor"), titleFont(m_depth), m_shell.title, this, [this] { commitTitle(); });
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_editor);
    m_title->hide();
    m_editor->setFocus();
}

void ShellSection::commitTitle()
{
    if (!m_editor)
        return;
    const QString text = closeTitleEditor(m_editor, m_title);
    m_vm.updateTitle(m_shell.id, text);
    if (m_onSave)
        m_onSave();
}

// ---- a block ----------------------------------------------------------------------------------

DocBlockView::DocBlockView(DocumentProjectionView& document, CanvasViewModel& vm, const Node& block, QWidget* parent)
    : CanvasHoverBlock(parent), m_document(document), m_vm(vm), m_block(block)
{
    setObjectName(QStringLiteral("docBlock-") + block.id);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&m_document, &DocumentProjectionView::editingIDChanged, this, &DocBlockView::refresh);
    refresh();
}

bool DocBlockView::isEditing() const { return m_document.editingID() && *m_document.editingID() == m_block.id; }

void DocBlockView::refresh()
{
    const Node* current = m_vm.node(m_block.id);
    const QString content = current ? current->content : m_block.content;
    if (isEditing()) {
        showEditor([this] {
            auto* editor = new DocEditor(m_document, this);
            editor->setObjectName(QStringLiteral("docBlockEditor"));
            editor->document()->setDocumentMargin(8);
            return editor;
        }, content, controlBackground(), [this](const QString& text) { m_vm.updateContent(m_block.id, text); });
        return;
    }
    showText([this, &content] {
        const bool empty = content.isEmpty();
        QLabel* text = wrapped(empty ? QStringLiteral("Click to add text\u2026") : content, body(), empty ? tertiary() : primary(), this);
        text->setObjectName(QStringLiteral("docBlockText"));
        text->setMargin(8);
        return text;
    });
}

void DocBlockView::openEditor() { m_document.setEditingID(m_block.id); }

void DocBlockView::paintEvent(QPaintEvent*)
{
    if (!isEditing())
        paintBackground(std::nullopt);
}

#include "moc_DocumentProjectionView.cpp"
