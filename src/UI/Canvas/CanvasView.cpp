#include "UI/Canvas/CanvasView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Canvas/CanvasAttachments.h"
#include "Canvas/CanvasDocumentImport.h"
#include "Documents/Library/DocumentManager.h"
#include "Platform/PrivateFile.h"
#include "UI/Canvas/CanvasLook.h"
#include "UI/Canvas/CanvasSurface.h"
#include "UI/Canvas/CanvasToolPalette.h"
#include "UI/Canvas/DocumentProjectionView.h"
#include "UI/Kit/SymbolWidgets.h"
#include "Platform/WorkPool.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using Canvas = TranscriptionDynamicCanvas;
using namespace CanvasLook;

namespace {
/// A flat button of the header: an icon and a text in the label font.
QPushButton* headerButton(const QString& icon, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(Icons::symbol(icon, primary()), text, parent);
    b->setFlat(true);
    b->setFont(plain(13));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}


/// The dashed accent frame with "Drop to import" shown while files are dragged over the editor.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(symbol(QStringLiteral("arrow.down.doc"), accent(), 32, this), 0, Qt::AlignHCenter);
        QLabel* text = label(QStringLiteral("Drop to import"), rounded(15, QFont::DemiBold), accent(), this);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        p.fillPath(shape, faded(accent(), 0.06));
        QPen pen(accent(), 2);
        pen.setDashPattern({4, 2}); // 8 on and 4 off at a width of 2
        p.setPen(pen);
        p.drawPath(shape);
    }
};

/// Whether a drag carries at least one local file.
bool carriesFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}
}

// ---- the error bar ----------------------------------------------------------------------------

ErrorBar::ErrorBar(const QString& message, std::function<void()> onDismiss, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("errorBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), orange(), 14, this));
    m_message = wrapped(message, plain(12, QFont::Medium), orange(), this);
    m_message->setObjectName(QStringLiteral("errorMessage"));
    row->addWidget(m_message, 1);
    auto* dismiss = new SymbolButton(QStringLiteral("xmark"), [] { return secondary(); }, 12, this);
    dismiss->setObjectName(QStringLiteral("dismissError"));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    connect(dismiss, &QAbstractButton::clicked, this, [onDismiss] { if (onDismiss) onDismiss(); });
    m_dismiss = dismiss;
    row->addWidget(dismiss);
}

QString ErrorBar::message() const { return m_message->text(); }

void ErrorBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), faded(orange(), 0.08));
}

// ---- the editor -------------------------------------------------------------------------------

CanvasView::CanvasView(CanvasNoteLink& link, CanvasScreenServices services, QWidget* parent)
    : QWidget(parent), m_link(link), m_services(std::move(services))
{
    CanvasLook::loadIcons();
    setObjectName(QStringLiteral("canvasView"));
    setMinimumSize(700, 500);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette bg = QWidget::palette();
    bg.setColor(QPalette::Window, windowBackground());
    setPalette(bg);
    if (const std::optional<Meeting> n = note())
        m_persistentId = n->persistentId;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule(Qt::Horizontal, this));
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("canvasArea"));
    m_area->installEventFilter(this);
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_area, 1);
    m_palette = new CanvasToolPalette(
        m_vm,
        [this] {
            m_vm.wrapSelectionInShell(m_vm.selectedIDs());
            saveCanvas();
        },
        [this] {
            m_vm.deleteSelected();
            saveCanvas();
        },
        m_area);
    m_emptyState = buildEmptyState(m_area);
    column->addWidget(rule(Qt::Horizontal, this));
    column->addWidget(buildAIBar());
    m_dropOverlay = new DropOverlay(this);
    m_dropOverlay->hide();

    connect(&m_vm, &CanvasViewModel::nodesChanged, this, [this] {
        if (!m_loading)
            m_dirty = true;
        refresh();
    });
    connect(&m_vm, &CanvasViewModel::selectedIDsChanged, this, &CanvasView::refresh);
    connect(&m_vm, &CanvasViewModel::viewModeChanged, this, &CanvasView::showViewMode);
    showViewMode();
    loadCanvas();
    refresh();
}

CanvasView::~CanvasView() { saveIfEdited(); }

QWidget* CanvasView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("canvasHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_titleField = new QLineEdit(header);
    m_titleField->setObjectName(QStringLiteral("canvasTitle"));
    m_titleField->setFrame(false);
    m_titleField->setFont(title());
    m_titleField->setMaximumWidth(340);
    m_titleField->setMinimumWidth(200);
    if (const std::optional<Meeting> n = note())
        m_titleField->setPlaceholderText(n->title);
    QPalette tp = m_titleField->palette();
    tp.setColor(QPalette::Base, Qt::transparent);
    m_titleField->setPalette(tp);
    connect(m_titleField, &QLineEdit::textEdited, this, [this] { commitTitle(); });
    connect(m_titleField, &QLineEdit::returnPressed, this, &CanvasView::commitTitle);
    row->addWidget(m_titleField, 1);
    row->addStretch(0);
    m_busy = new QWidget(header);
    auto* busy = new QHBoxLayout(m_busy);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(6);
    m_busySpinner = new Spinner(12, m_busy);
    busy->addWidget(m_busySpinner);
    m_busyLabel = label(QString(), plain(12, QFont::Medium), secondary(), m_busy);
    m_busyLabel->setObjectName(QStringLiteral("busyLabel"));
    busy->addWidget(m_busyLabel);
    row->addWidget(m_busy);
    auto* import = headerButton(QStringLiteral("arrow.down.doc"), QStringLiteral("Import doc"), header);
    import->setObjectName(QStringLiteral("importDoc"));
    import->setToolTip(QStringLiteral("Import PDF, Word, EPUB, Markdown, or text file to build a canvas"));
    connect(import, &QPushButton::clicked, this, &CanvasView::importChosenFile);
    m_importButton = import;
    row->addWidget(import);
    auto* copy = headerButton(QStringLiteral("doc.text"), QStringLiteral("Copy to Notes"), header);
    copy->setObjectName(QStringLiteral("copyToNotes"));
    copy->setToolTip(QStringLiteral("Write canvas outline back into this note's text field"));
    connect(copy, &QPushButton::clicked, this, &CanvasView::copyOutlineToNotes);
    row->addWidget(copy);
    auto* exportButton = headerButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), header);
    exportButton->setObjectName(QStringLiteral("exportCanvas"));
    connect(exportButton, &QPushButton::clicked, this, &CanvasView::exportMarkdown);
    row->addWidget(exportButton);
    return header;
}

QWidget* CanvasView::buildEmptyState(QWidget* parent)
{
    auto* state = new QWidget(parent);
    state->setObjectName(QStringLiteral("emptyState"));
    state->setMaximumWidth(420);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addWidget(symbol(QStringLiteral("rectangle.3.group"), quaternary(), 40, state), 0, Qt::AlignHCenter);
    QLabel* heading = label(QStringLiteral("Start your canvas"), rounded(18, QFont::Medium), secondary(), state);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel* hint = wrapped(QStringLiteral("Import a document, drop a file here, or use tools to add content"), plain(13), tertiary(), state);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    auto* import = new StyledButton(QStringLiteral("Import document"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, state);
    import->setObjectName(QStringLiteral("emptyImport"));
    import->setIcon(Icons::symbol(QStringLiteral("arrow.down.doc"), Color::accentContrastText()));
    connect(import, &QPushButton::clicked, this, &CanvasView::importChosenFile);
    row->addWidget(import);
    auto* generate = new QPushButton(Icons::symbol(QStringLiteral("sparkles"), accent()), QStringLiteral("Generate from note"), state);
    generate->setObjectName(QStringLiteral("generateFromNote"));
    generate->setFlat(true);
    generate->setFont(plain(13));
    generate->setCursor(Qt::PointingHandCursor);
    setInk(generate, accent());
    connect(generate, &QPushButton::clicked, this, &CanvasView::generateFromNote);
    m_generateButton = generate;
    row->addWidget(generate);
    row->addStretch(1);
    column->addLayout(row);
    return state;
}

QWidget* CanvasView::buildAIBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("aiBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_aiMenuButton = new QToolButton(bar);
    m_aiMenuButton->setObjectName(QStringLiteral("aiMenu"));
    m_aiMenuButton->setAutoRaise(true);
    m_aiMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_aiMenuButton->setToolTip(QStringLiteral("AI actions"));
    m_aiMenuButton->setAccessibleName(QStringLiteral("AI actions"));
    m_aiMenuButton->setIconSize(QSize(14, 14));
    m_aiMenuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_aiMenu = new QMenu(m_aiMenuButton);
    m_aiMenu->addSection(QStringLiteral("Add to canvas"));
    m_expandAction = m_aiMenu->addAction(QStringLiteral("Expand selected section\u2026"), this, &CanvasView::expandSelectedSection);
    m_expandAction->setStatusTip(QStringLiteral("Select a section on the canvas to expand it"));
    m_aiMenu->addSection(QStringLiteral("Replace canvas"));
    m_aiMenu->addAction(QStringLiteral("Summarise (replaces canvas)"), this, [this] { rewriteCanvas(summariseInstruction()); });
    m_aiMenu->addAction(QStringLiteral("Convert to bullet points (replaces canvas)"), this, [this] { rewriteCanvas(bulletPointsInstruction()); });
    m_aiMenu->addAction(QStringLiteral("Simplify language (replaces canvas)"), this, [this] { rewriteCanvas(simplifyInstruction()); });
    m_aiMenuButton->setMenu(m_aiMenu);
    row->addWidget(m_aiMenuButton);
    m_aiField = new QLineEdit(bar);
    m_aiField->setObjectName(QStringLiteral("aiPrompt"));
    m_aiField->setFrame(false);
    m_aiField->setFont(plain(13));
    QPalette fp = m_aiField->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    m_aiField->setPalette(fp);
    connect(m_aiField, &QLineEdit::returnPressed, this, [this] { submitPrompt(m_aiField->text()); });
    connect(m_aiField, &QLineEdit::textChanged, this, &CanvasView::refresh);
    row->addWidget(m_aiField, 1);
    m_running = new QWidget(bar);
    auto* running = new QHBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    running->addWidget(new Spinner(12, m_running));
    m_runningLabel = label(QStringLiteral("Running\u2026"), plain(11), secondary(), m_running);
    m_runningLabel->setObjectName(QStringLiteral("runningLabel"));
    running->addWidget(m_runningLabel);
    row->addWidget(m_running);
    auto* send = new SymbolButton(QStringLiteral("return"), [] { return accent(); }, 13, bar);
    send->setObjectName(QStringLiteral("sendPrompt"));
    send->setToolTip(QStringLiteral("Send to AI"));
    send->setAccessibleName(QStringLiteral("Send"));
    connect(send, &QAbstractButton::clicked, this, [this] { submitPrompt(m_aiField->text()); });
    m_sendButton = send;
    row->addWidget(send);
    bar->setAutoFillBackground(true);
    QPalette bp = bar->palette();
    bp.setColor(QPalette::Window, windowBackground());
    bar->setPalette(bp);
    return bar;
}

void CanvasView::showViewMode()
{
    const bool document = m_vm.viewMode() == CanvasViewModel::CanvasViewMode::document;
    auto* areaLayout = static_cast<QVBoxLayout*>(m_area->layout());
    // Each switch makes the view afresh (the surface at scale 1 and offset zero).
    if (m_surface) {
        m_surface->editing().setEditingID(std::nullopt);
        delete m_surface;
        m_surface = nullptr;
    }
    if (m_document) {
        m_document->setEditingID(std::nullopt);
        delete m_document;
        m_document = nullptr;
    }
    if (document) {
        m_document = new DocumentProjectionView(m_vm, [this] { saveCanvas(); }, [this] { exportMarkdown(); }, m_area);
        areaLayout->addWidget(m_document);
    } else {
        m_surface = new CanvasSurface(m_vm, [this] { saveCanvas(); }, m_area);
        areaLayout->addWidget(m_surface);
    }
    m_palette->raise();
    m_emptyState->raise();
    layoutOverlays();
}

void CanvasView::refresh()
{
    const bool empty = m_vm.nodes().isEmpty();
    const std::optional<Meeting> n = note();
    m_emptyState->setVisible(empty && !m_isGenerating && !m_isImporting);
    m_generateButton->setVisible(n && (!n->transcriptText.isEmpty() || !n->notes.isEmpty()));
    m_busy->setVisible(m_isGenerating || m_isImporting);
    m_busyLabel->setText(m_isImporting ? QStringLiteral("Importing\u2026") : QStringLiteral("Generating\u2026"));
    m_importButton->setEnabled(!m_isGenerating && !m_isImporting);
    m_aiMenuButton->setVisible(!empty);
    m_aiMenuButton->setEnabled(!m_isRunningAI);
    m_aiMenuButton->setIcon(Icons::symbol(QStringLiteral("sparkles"), m_isRunningAI ? secondary() : accent()));
    bool shellSelected = false;
    for (const auto& shell : m_vm.shells())
        shellSelected = shellSelected || m_vm.selectedIDs().contains(shell.id);
    m_expandAction->setEnabled(shellSelected);
    m_aiField->setPlaceholderText(empty ? QStringLiteral("Ask AI to build a canvas\u2026") : QStringLiteral("Ask AI to add to this canvas\u2026"));
    m_running->setVisible(m_isRunningAI);
    m_sendButton->setVisible(!m_isRunningAI && !m_aiField->text().isEmpty());
    const bool showError = m_error.has_value();
    if (m_errorBar && (!showError || m_errorBar->message() != *m_error)) {
        delete m_errorBar;
        m_errorBar = nullptr;
    }
    if (showError && !m_errorBar) {
        m_errorBar = new ErrorBar(*m_error, [this] { setError(std::nullopt); }, this);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_errorBar);
    }
    layoutOverlays();
    emit stateChanged();
}

void CanvasView::layoutOverlays()
{
    if (!m_area)
        return;
    const QSize size = m_area->size();
    m_palette->adjustSize();
    const QSize p = m_palette->sizeHint();
    m_palette->setGeometry((size.width() - p.width()) / 2, size.height() - 24 - p.height(), p.width(), p.height());
    const QSize e = m_emptyState->sizeHint().boundedTo(QSize(420, size.height()));
    const int w = std::min(420, std::max(e.width(), std::min(420, size.width())));
    const int h = m_emptyState->heightForWidth(w) > 0 ? m_emptyState->heightForWidth(w) : e.height();
    m_emptyState->setGeometry((size.width() - w) / 2, (size.height() - h) / 2, w, h);
    if (m_dropOverlay)
        m_dropOverlay->setGeometry(rect().adjusted(16, 16, -16, -16));
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutOverlays();
    return QWidget::eventFilter(watched, event);
}

void CanvasView::setError(const std::optional<QString>& error)
{
    m_error = error;
    refresh();
}

QString CanvasView::canvasTitleBuffer() const { return m_titleField->text(); }

void CanvasView::setCanvasTitleBuffer(const QString& text)
{
    if (text == m_titleField->text())
        return;
    m_titleField->setText(text);
    commitTitle();
}

QString CanvasView::aiPrompt() const { return m_aiField->text(); }
void CanvasView::setAIPrompt(const QString& text) { m_aiField->setText(text); }

// ---- loading and saving -----------------------------------------------------------------------

void CanvasView::loadCanvas()
{
    const std::optional<Meeting> n = note();
    const std::optional<Canvas> stored = n ? n->toolOutput<Canvas>(ToolID::dynamicCanvas) : std::nullopt;
    if (!stored)
        return;
    m_loading = true;
    m_vm.setNodes(stored->nodes);
    m_loading = false;
    m_dirty = false;
    setCanvasTitleBuffer(stored->title);
}

void CanvasView::saveCanvas() { writeCanvas({}); }

void CanvasView::writeCanvas(const QList<CanvasAttachment>& extraAttachments)
{
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    std::optional<QString> failure;
    const QList<Canvas::CanvasNode> nodes = m_vm.nodes();
    m_link.update([&](Meeting& m) {
        const std::optional<Canvas> stored = m.toolOutput<Canvas>(ToolID::dynamicCanvas);
        Canvas canvas;
        canvas.schemaVersion = Canvas::currentSchemaVersion;
        canvas.nodes = nodes;
        // The canvas was made once: a save keeps that moment.
        canvas.generatedAt = stored && stored->generatedAt.isValid() ? stored->generatedAt : now;
        canvas.lastEditedAt = now;
        if (stored) {
            canvas.title = stored->title;
            canvas.attachments = stored->attachments;
        }
        canvas.attachments += extraAttachments;
        if (auto written = m.setToolOutput(canvas, ToolID::dynamicCanvas); !written)
            failure = written.error();
    });
    m_dirty = false;
    if (failure)
        setError(QStringLiteral("The canvas could not be saved: ") + *failure);
}

void CanvasView::saveIfEdited()
{
    if (m_dirty && note())
        saveCanvas();
}

void CanvasView::commitTitle()
{
    const std::optional<Meeting> n = note();
    const std::optional<Canvas> stored = n ? n->toolOutput<Canvas>(ToolID::dynamicCanvas) : std::nullopt;
    if (!stored)
        return;
    const QString trimmed = m_titleField->text().trimmed();
    if (trimmed == stored->title)
        return;
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    m_link.update([&](Meeting& m) {
        std::optional<Canvas> canvas = m.toolOutput<Canvas>(ToolID::dynamicCanvas);
        if (!canvas)
            return;
        canvas->title = trimmed;
        canvas->lastEditedAt = now;
        (void)m.setToolOutput(*canvas, ToolID::dynamicCanvas);
    });
}

void CanvasView::copyOutlineToNotes()
{
    const QString outline = m_vm.markdownOutline();
    if (outline.trimmed().isEmpty())
        return;
    m_link.update([&](Meeting& m) {
        if (m.notes.trimmed().isEmpty())
            m.notes = outline;
        else
            m.notes = m.notes + QStringLiteral("\n\n---\n\n") + outline;
    });
    if (QWidget* w = window(); w && w != this)
        w->close();
}

void CanvasView::exportMarkdown()
{
    const QString outline = m_vm.markdownOutline();
    const std::optional<Meeting> n = note();
    const QString proposed = (n ? n->title : QString()) + QStringLiteral(".md");
    const QString path = m_services.pickExportFile ? m_services.pickExportFile(this, proposed) : QString();
    if (path.isEmpty())
        return;
    if (auto written = PrivateFile::write(path, outline.toUtf8()); !written)
        setError(QStringLiteral("Export failed: ") + written.error());
}

// ---- import -----------------------------------------------------------------------------------

void CanvasView::importChosenFile()
{
    const QString path = m_services.pickImportFile ? m_services.pickImportFile(this) : QString();
    if (!path.isEmpty())
        startImport(path);
}

void CanvasView::startImport(const QString& path)
{
    m_isImporting = true;
    m_error.reset();
    refresh();
    QPointer<CanvasView> self(this);
    m_services.documents->importDocument(path, [self, path](const DocumentManager::ImportResult& result) {
        if (!self)
            return;
        if (!result) {
            self->reportImportFailure(result.error().errorDescription());
            return;
        }
        const QDateTime now = self->m_services.now ? self->m_services.now() : QDateTime::currentDateTimeUtc();
        // Turning a long document into nodes and copying its file take time: off the screen's
        // thread, which only applies the result.
        using Built = std::expected<Canvas, QString>;
        auto* watcher = new QFutureWatcher<Built>(self.data());
        QObject::connect(watcher, &QFutureWatcherBase::finished, self.data(), [self, watcher] {
            watcher->deleteLater();
            const Built built = watcher->result();
            if (!built)
                return self->reportImportFailure(built.error());
            self->applyImportedCanvas(*built);
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [document = *result, path, now]() -> Built {
            Canvas canvas = CanvasDocumentImport::canvasNodesFromDocument(document, now);
            const auto attachment = CanvasAttachments::importCanvasAttachment(path, now);
            if (!attachment)
                return std::unexpected(attachment.error());
            canvas.attachments << *attachment;
            return canvas;
        }));
    });
}

void CanvasView::applyImportedCanvas(const Canvas& canvas)
{
    if (!m_vm.nodes().isEmpty())
        m_vm.appendNodes(canvas);
    else
        m_vm.setNodes(canvas.nodes);
    m_isImporting = false;
    writeCanvas(canvas.attachments);
    refresh();
}

void CanvasView::reportImportFailure(const QString& description)
{
    m_isImporting = false;
    setError(QStringLiteral("Import failed: ") + description);
}

void CanvasView::setDropTarget(bool active)
{
    m_dropTarget = active;
    m_dropOverlay->setVisible(active);
    m_dropOverlay->raise();
    layoutOverlays();
    emit stateChanged();
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesFiles(event->mimeData()))
        return;
    event->acceptProposedAction();
    setDropTarget(true);
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent*) { setDropTarget(false); }

void CanvasView::dropEvent(QDropEvent* event)
{
    setDropTarget(false);
    if (!carriesFiles(event->mimeData()))
        return;
    event->acceptProposedAction();
    // Only the first file is imported.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            QMetaObject::invokeMethod(this, [this, path] { startImport(path); }, Qt::QueuedConnection);
            return;
        }
}

#include "moc_CanvasView.cpp"
