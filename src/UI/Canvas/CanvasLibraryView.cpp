#include "UI/Canvas/CanvasLibraryView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Canvas/CanvasViewModel.h"
#include "Notes/NoteFilters.h"
#include "Notes/NoteStore.h"
#include "Platform/RecordStore.h"
#include "Platform/TextUnits.h"
#include "UI/Canvas/CanvasLook.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using namespace CanvasLook;

namespace {
std::optional<Canvas> canvasOf(const Meeting& note) { return note.toolOutput<Canvas>(ToolID::dynamicCanvas); }
/// A note's diagram, drawn in the diagram editor, is one of the canvases too.
bool hasDiagramOnly(const Meeting& note) { return !canvasOf(note) && note.excalidrawData && !note.excalidrawData->isEmpty(); }


QStringList labelTexts(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(w))
            out << l->text();
    return out;
}

QPushButton* newCanvasButton(QWidget* parent, bool arc)
{
    QPushButton* b = arc ? new StyledButton(QStringLiteral("New Canvas"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, parent)
                         : new QPushButton(QStringLiteral("New Canvas"), parent);
    b->setIcon(Icons::symbol(QStringLiteral("plus"), arc ? Color::accentContrastText() : accent()));
    b->setFont(plain(13));
    b->setCursor(Qt::PointingHandCursor);
    if (!arc) {
        b->setFlat(true);
        setInk(b, accent());
    }
    return b;
}
}

// ---- a row ------------------------------------------------------------------------------------

QString CanvasRowView::displayTitle(const Meeting& note)
{
    const std::optional<Canvas> canvas = canvasOf(note);
    return canvas && !canvas->title.isEmpty() ? canvas->title : note.title;
}

QString CanvasRowView::countText(qsizetype count, const QString& word)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(word, count == 1 ? QString() : QStringLiteral("s"));
}

QString CanvasRowView::dateText(const QDateTime& date) { return QLocale::system().toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy")); }

CanvasRowView::CanvasRowView(const Meeting& note, QWidget* parent) : QAbstractButton(parent), m_persistentId(note.persistentId)
{
    setObjectName(QStringLiteral("canvasRow"));
    setCursor(Qt::PointingHandCursor);
    const QString title = displayTitle(note);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(symbol(QStringLiteral("rectangle.3.group.fill"), accent(), 11, this));
    QLabel* name = label(title, rounded(15, QFont::DemiBold), primary(), this);
    name->setObjectName(QStringLiteral("rowTitle"));
    name->setMinimumWidth(40);
    name->setText(QFontMetrics(name->font()).elidedText(title, Qt::ElideRight, 220));
    name->setToolTip(title);
    top->addWidget(name, 1);
    column->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(label(dateText(note.createdAt), footnote(), secondary(), this));
    const std::optional<Canvas> canvas = canvasOf(note);
    qsizetype shells = 0, blocks = 0;
    for (const Node& n : canvas ? canvas->nodes : QList<Node>{}) {
        shells += n.kind == Canvas::NodeKind::shell;
        blocks += n.kind == Canvas::NodeKind::block;
    }
    for (const auto& [count, word] : {std::pair{shells, QStringLiteral("shell")}, std::pair{blocks, QStringLiteral("block")}}) {
        if (count < 1)
            continue;
        bottom->addWidget(label(QStringLiteral("\u00B7"), footnote(), tertiary(), this));
        bottom->addWidget(label(countText(count, word), footnote(), secondary(), this));
    }
    bottom->addStretch(1);
    column->addLayout(bottom);
}

QStringList CanvasRowView::texts() const { return labelTexts(this); }

void CanvasRowView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize CanvasRowView::sizeHint() const { return layout()->sizeHint(); }
QSize CanvasRowView::minimumSizeHint() const { return layout()->minimumSize(); }

void CanvasRowView::paintEvent(QPaintEvent*)
{
    if (!m_selected && !underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
    p.fillPath(path, m_selected ? faded(accent(), 0.18) : faded(palette().color(QPalette::Highlight), 0.08));
}

// ---- the outline ------------------------------------------------------------------------------

QString ShellOutlineRow::preview(const QString& content)
{
    return TextUnits::graphemeCount(content) > 80 ? TextUnits::prefixGraphemes(content, 80) + QStringLiteral("\u2026") : content;
}

ShellOutlineRow::ShellOutlineRow(const Node& shell, const std::optional<Canvas>& canvas, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellOutline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    // The shell's blocks in the canvas's node order, then by sortOrder.
    QList<Node> blocks;
    if (canvas) {
        const QSet<QString> ids(shell.childIDs.begin(), shell.childIDs.end());
        for (const Node& n : canvas->nodes)
            if (n.kind == Canvas::NodeKind::block && ids.contains(n.id))
                blocks << n;
        std::stable_sort(blocks.begin(), blocks.end(), [](const Node& a, const Node& b) { return a.sortOrder < b.sortOrder; });
    }
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 6, 24, 6);
    head->setSpacing(8);
    head->addWidget(symbol(QStringLiteral("rectangle.dashed"), accent(), 11, this));
    QLabel* title = label(shell.title.isEmpty() ? QStringLiteral("Untitled") : shell.title, plain(13, QFont::DemiBold), primary(), this);
    title->setObjectName(QStringLiteral("outlineTitle"));
    head->addWidget(title, 1);
    head->addWidget(label(QString::number(blocks.size()), footnote(), tertiary(), this));
    column->addLayout(head);
    for (qsizetype i = 0; i < blocks.size() && i < 3; ++i) {
        QLabel* text = label(preview(blocks[i].content).simplified(), footnote(), secondary(), this);
        text->setObjectName(QStringLiteral("outlinePreview"));
        text->setContentsMargins(32, 0, 24, 0);
        text->setMinimumWidth(60);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(text);
    }
    if (blocks.size() > 3) {
        QLabel* more = label(QStringLiteral("  + %1 more\u2026").arg(blocks.size() - 3), footnote(), tertiary(), this);
        more->setObjectName(QStringLiteral("outlineMore"));
        more->setContentsMargins(32, 0, 0, 0);
        column->addWidget(more);
    }
}

QStringList ShellOutlineRow::texts() const { return labelTexts(this); }

// ---- the detail pane --------------------------------------------------------------------------

CanvasDetailPane::CanvasDetailPane(const Meeting& note, std::function<void()> onOpenCanvas, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("canvasDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(12);
    header->addWidget(symbol(QStringLiteral("rectangle.3.group.fill"), accent(), 18, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = label(CanvasRowView::displayTitle(note), rounded(18, QFont::Medium), primary(), this);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(label(CanvasRowView::dateText(note.createdAt), footnote(), secondary(), this));
    header->addLayout(titles, 1);
    auto* open = new StyledButton(QStringLiteral("Open Canvas"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, this);
    open->setObjectName(QStringLiteral("openCanvas"));
    open->setIcon(Icons::symbol(QStringLiteral("arrow.up.left.and.arrow.down.right"), Color::accentContrastText()));
    connect(open, &QPushButton::clicked, this, [onOpenCanvas] { onOpenCanvas(); });
    header->addWidget(open);
    column->addLayout(header);
    column->addWidget(rule(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("outlineScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outline = new QWidget;
    outline->setObjectName(QStringLiteral("outline"));
    auto* rows = new QVBoxLayout(outline);
    rows->setContentsMargins(0, 12, 0, 12);
    rows->setSpacing(4);
    const std::optional<Canvas> canvas = canvasOf(note);
    const QList<Node> top = canvas ? CanvasReadingOrder::topLevelShells(canvas->nodes) : QList<Node>{};
    if (top.isEmpty()) {
        QLabel* empty = label(hasDiagramOnly(note) ? QStringLiteral("A diagram: Open in Canvas shows it") : QStringLiteral("Empty canvas"), body(),
                              tertiary(), outline);
        empty->setObjectName(QStringLiteral("emptyCanvas"));
        empty->setContentsMargins(24, 24, 24, 24);
        rows->addWidget(empty);
    }
    for (qsizetype i = 0; i < top.size() && i < 20; ++i)
        rows->addWidget(new ShellOutlineRow(top[i], canvas, outline));
    if (top.size() > 20) {
        QLabel* more = label(QStringLiteral("+ %1 more sections\u2026").arg(top.size() - 20), footnote(), tertiary(), outline);
        more->setObjectName(QStringLiteral("moreSections"));
        more->setContentsMargins(24, 0, 24, 0);
        rows->addWidget(more);
    }
    rows->addStretch(1);
    scroll->setWidget(outline);
    column->addWidget(scroll, 1);
    column->addWidget(rule(Qt::Horizontal, this));
    auto* bar = new QPushButton(Icons::symbol(QStringLiteral("rectangle.3.group.fill"), accent()), QStringLiteral("Open in Canvas"), this);
    bar->setObjectName(QStringLiteral("openInCanvas"));
    bar->setFlat(true);
    bar->setFont(rounded(15, QFont::DemiBold));
    bar->setCursor(Qt::PointingHandCursor);
    bar->setMinimumHeight(52);
    bar->setAutoFillBackground(true);
    QPalette bp = bar->palette();
    bp.setColor(QPalette::Button, faded(accent(), 0.08));
    bp.setColor(QPalette::Window, faded(accent(), 0.08));
    bp.setColor(QPalette::ButtonText, accent());
    bar->setPalette(bp);
    connect(bar, &QPushButton::clicked, this, [onOpenCanvas] { onOpenCanvas(); });
    column->addWidget(bar);
}

QStringList CanvasDetailPane::outlineTexts() const
{
    QStringList out;
    if (auto* outline = findChild<QWidget*>(QStringLiteral("outline")))
        out = labelTexts(outline);
    return out;
}

// ---- the library ------------------------------------------------------------------------------

CanvasLibraryView::CanvasLibraryView(CanvasScreenServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    CanvasLook::loadIcons();
    setObjectName(QStringLiteral("canvasLibrary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* listColumn = new QWidget(this);
    listColumn->setObjectName(QStringLiteral("canvasList"));
    listColumn->setFixedWidth(280);
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchBox = new CapsuleBox([] { return textBackground(); }, listColumn, 8);
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(12, 12, 12, 12);
    search->setSpacing(8);
    search->addWidget(symbol(QStringLiteral("magnifyingglass"), secondary(), 14, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("canvasSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search canvases\u2026"));
    m_search->setFrame(false);
    m_search->setFont(plain(14));
    QPalette sp = m_search->palette();
    sp.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(sp);
    connect(m_search, &QLineEdit::textChanged, this, &CanvasLibraryView::rebuild);
    search->addWidget(m_search, 1);
    auto* clear = new SymbolButton(QStringLiteral("xmark.circle.fill"), [] { return secondary(); }, 14, searchBox);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setToolTip(QStringLiteral("Clear the search"));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    connect(clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });
    m_clearSearch = clear;
    search->addWidget(clear);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 0);
    searchRow->addWidget(searchBox);
    column->addLayout(searchRow);
    column->addSpacing(12);
    column->addWidget(rule(Qt::Horizontal, listColumn));

    m_list = new QScrollArea(listColumn);
    m_list->setObjectName(QStringLiteral("canvasRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list, 1);
    m_emptyList = new QWidget(listColumn);
    m_emptyList->setObjectName(QStringLiteral("emptyList"));
    auto* empty = new QVBoxLayout(m_emptyList);
    empty->setSpacing(12);
    empty->addStretch(1);
    empty->addWidget(symbol(QStringLiteral("rectangle.3.group"), quaternary(), 32, m_emptyList), 0, Qt::AlignHCenter);
    QLabel* none = label(QStringLiteral("No canvases yet"), rounded(15, QFont::DemiBold), secondary(), m_emptyList);
    none->setAlignment(Qt::AlignCenter);
    empty->addWidget(none);
    QLabel* how = wrapped(QStringLiteral("Open a note \u2192 Study tab \u2192 Canvas to create one, or tap New Canvas below."), plain(13), tertiary(), m_emptyList);
    how->setAlignment(Qt::AlignCenter);
    how->setContentsMargins(16, 0, 16, 0);
    empty->addWidget(how);
    empty->addStretch(1);
    column->addWidget(m_emptyList, 1);
    column->addWidget(rule(Qt::Horizontal, listColumn));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    QPushButton* create = newCanvasButton(listColumn, false);
    create->setObjectName(QStringLiteral("newCanvas"));
    connect(create, &QPushButton::clicked, this, &CanvasLibraryView::createNewCanvas);
    footer->addWidget(create);
    footer->addStretch(1);
    m_footer = label(QString(), footnote(), secondary(), listColumn);
    m_footer->setObjectName(QStringLiteral("canvasCount"));
    footer->addWidget(m_footer);
    column->addLayout(footer);
    row->addWidget(listColumn);
    row->addWidget(rule(Qt::Vertical, this));

    auto* detailArea = new QWidget(this);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    m_detailColumn = new QVBoxLayout(detailArea);
    m_detailColumn->setContentsMargins(0, 0, 0, 0);
    m_emptyDetail = new QWidget(detailArea);
    m_emptyDetail->setObjectName(QStringLiteral("emptyDetail"));
    auto* intro = new QVBoxLayout(m_emptyDetail);
    intro->setContentsMargins(32, 32, 32, 32);
    intro->setSpacing(24);
    intro->addStretch(1);
    intro->addWidget(symbol(QStringLiteral("rectangle.3.group"), quaternary(), 56, m_emptyDetail), 0, Qt::AlignHCenter);
    QLabel* heading = label(QStringLiteral("Canvas"), rounded(28, QFont::Bold), secondary(), m_emptyDetail);
    heading->setAlignment(Qt::AlignCenter);
    intro->addWidget(heading);
    QLabel* what = label(QStringLiteral("Spatial notes with Shells, Blocks, and AI-generated structure.\nImport PDFs, Word docs, or generate from any transcription."),
                         plain(14), tertiary(), m_emptyDetail);
    what->setAlignment(Qt::AlignCenter);
    what->setWordWrap(true);
    intro->addWidget(what);
    QPushButton* start = newCanvasButton(m_emptyDetail, true);
    start->setObjectName(QStringLiteral("newCanvasIntro"));
    connect(start, &QPushButton::clicked, this, &CanvasLibraryView::createNewCanvas);
    intro->addWidget(start, 0, Qt::AlignHCenter);
    intro->addStretch(1);
    m_detailColumn->addWidget(m_emptyDetail);
    row->addWidget(detailArea, 1);

    connect(m_services.store, &NoteStore::changed, this, &CanvasLibraryView::rebuild);
    rebuild();
}

std::vector<Meeting> CanvasLibraryView::filteredNotes() const
{
    FetchDescriptor fetch;
    fetch.sortBy = {SortDescriptor{QStringLiteral("createdAt"), false}};
    auto all = m_services.store->context().fetch<Meeting>(fetch);
    std::vector<Meeting> out;
    if (!all)
        return out;
    const QString search = m_search ? m_search->text() : QString();
    for (Meeting& note : *all) {
        if (note.isTrashed())
            continue;
        if (!canvasOf(note) && !hasDiagramOnly(note))
            continue;
        if (!search.isEmpty() && !NoteFilters::contains(CanvasRowView::displayTitle(note), search) && !NoteFilters::contains(note.title, search))
            continue;
        out.push_back(std::move(note));
    }
    return out;
}

QString CanvasLibraryView::searchText() const { return m_search->text(); }
void CanvasLibraryView::setSearchText(const QString& text) { m_search->setText(text); }

QString CanvasLibraryView::footerText() const { return m_footer->text(); }

void CanvasLibraryView::rebuild()
{
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    const std::vector<Meeting> notes = filteredNotes();
    m_rows.clear();
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const Meeting& note : notes) {
        auto* row = new CanvasRowView(note, content);
        row->setSelected(m_selected == note.persistentId);
        connect(row, &QAbstractButton::clicked, this, [this, note] {
            select(note.persistentId);
            openCanvas(note);
        });
        rows->addWidget(row);
        m_rows << row;
    }
    rows->addStretch(1);
    if (QWidget* old = m_list->takeWidget())
        old->deleteLater();
    m_list->setWidget(content);
    m_list->setVisible(!notes.empty());
    m_emptyList->setVisible(notes.empty());
    m_footer->setText(QStringLiteral("%1 canvas%2").arg(notes.size()).arg(notes.size() == 1 ? QString() : QStringLiteral("es")));
    rebuildDetail();
}

void CanvasLibraryView::select(const std::optional<qint64>& persistentId)
{
    m_selected = persistentId;
    for (CanvasRowView* row : std::as_const(m_rows))
        row->setSelected(m_selected == row->persistentId());
    rebuildDetail();
}

CanvasDetailPane* CanvasLibraryView::detailPane() const { return qobject_cast<CanvasDetailPane*>(m_detail); }

void CanvasLibraryView::rebuildDetail()
{
    if (m_detail) {
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    // The selected note stays in the pane while a search hides it from the list.
    const std::optional<Meeting> note = m_selected ? m_services.store->note(*m_selected) : std::nullopt;
    m_emptyDetail->setVisible(!note);
    if (!note)
        return;
    const Meeting shown = *note;
    m_detail = new CanvasDetailPane(shown, [this, shown] { openCanvas(shown); }, m_emptyDetail->parentWidget());
    m_detailColumn->addWidget(m_detail);
}

void CanvasLibraryView::openCanvas(const Meeting& note)
{
    if (m_services.openWindow)
        m_services.openWindow(hasDiagramOnly(note) ? QStringLiteral("canvas") : QStringLiteral("canvas-classic"), note.id);
}

void CanvasLibraryView::createNewCanvas()
{
    QPointer<CanvasLibraryView> self(this);
    auto make = [self] {
        if (!self)
            return;
        Meeting note = Meeting::make(QStringLiteral("New Canvas"), std::nullopt, nullptr, 0);
        note.transcriptionTypeName = QStringLiteral("Canvas");
        note.transcriptionTypeIcon = QStringLiteral("rectangle.3.group.fill");
        note.processingStateRaw = QStringLiteral("completed");
        const QDateTime now = self->m_services.now ? self->m_services.now() : QDateTime::currentDateTimeUtc();
        Canvas canvas;
        canvas.schemaVersion = Canvas::currentSchemaVersion;
        canvas.generatedAt = canvas.lastEditedAt = now;
        (void)note.setToolOutput(canvas, ToolID::dynamicCanvas);
        const std::optional<qint64> inserted = self->m_services.store->insert(note);
        if (!inserted)
            return;
        note.persistentId = *inserted;
        self->select(*inserted);
        self->openCanvas(note);
    };
    if (m_services.whenStoreReady)
        m_services.whenStoreReady(make);
    else
        make();
}

#include "moc_CanvasLibraryView.cpp"
