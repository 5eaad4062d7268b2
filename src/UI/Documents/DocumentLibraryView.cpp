#include "UI/Documents/DocumentScreens.h"
#include "Platform/AppPaths.h"

#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Documents/Parsing/DocumentParsers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>

using DocumentViews::label;

namespace {


QColor faint() { return Theme::themeTextTertiary(); }

QString rowIcon(DocumentSourceType type)
{
    switch (type) {
    case DocumentSourceType::txt: return QStringLiteral("doc.text");
    case DocumentSourceType::rtf: return QStringLiteral("doc.text.fill");
    case DocumentSourceType::markdown: return QStringLiteral("text.document");
    case DocumentSourceType::html: return QStringLiteral("globe");
    case DocumentSourceType::pdf: return QStringLiteral("doc.richtext");
    case DocumentSourceType::docx: return QStringLiteral("doc.fill");
    case DocumentSourceType::epub: return QStringLiteral("book.fill");
    }
    return QStringLiteral("doc.text");
}

/// A rounded card that paints its fill and outline.
class RowCard : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;
    std::function<void(const QPoint&)> onMenu;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, underMouse() ? Theme::themeAccentSubtle() : Theme::themeSurface());
        p.setPen(QPen(Theme::themeBorder(), 1));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (onMenu)
            onMenu(e->globalPos());
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace

QLabel* DocumentViews::label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QColor tagColor(TagType type)
{
    switch (type) {
    case TagType::chapter:
    case TagType::section:
    case TagType::heading: return Color::hex(QStringLiteral("#3B82F6"));
    case TagType::person: return Color::hex(QStringLiteral("#8B5CF6"));
    case TagType::organization: return Color::hex(QStringLiteral("#10B981"));
    case TagType::location: return Color::hex(QStringLiteral("#F59E0B"));
    case TagType::date: return Color::hex(QStringLiteral("#EC4899"));
    case TagType::keyword:
    case TagType::topic: return Color::hex(QStringLiteral("#6366F1"));
    case TagType::references:
    case TagType::bibliography:
    case TagType::appendix:
    case TagType::glossary:
    case TagType::index: return Color::hex(QStringLiteral("#78716C"));
    case TagType::custom: return Color::hex(QStringLiteral("#EAB308"));
    }
    return Color::hex(QStringLiteral("#78716C"));
}

TagBadge::TagBadge(const DocumentTag& tag, bool isSmall, QWidget* parent) : QLabel(tag.name, parent), m_color(tagColor(tag.type))
{
    setObjectName(QStringLiteral("tagBadge"));
    setFont(isSmall ? Theme::font(11, QFont::Normal) : Theme::font(12, QFont::Medium));
    setContentsMargins(isSmall ? 4 : 8, 2, isSmall ? 4 : 8, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_color);
    setPalette(pal);
    setMinimumHeight(fontMetrics().height() + 4);
}

void TagBadge::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(0.2);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, fill);
    p.end();
    QLabel::paintEvent(event);
}

QString DocumentViews::countText(qint64 count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString DocumentLibraryView::summaryText(int documents, qint64 bytes)
{
    return QStringLiteral("%1 • %2").arg(DocumentViews::countText(documents, QStringLiteral("document"), QStringLiteral("documents")),
                                        QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
}

DocumentLibraryView::DocumentLibraryView(DocumentManager& manager, DocumentScreenServices services, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_services(std::move(services))
{
    setObjectName(QStringLiteral("documentLibrary"));
    setAutoFillBackground(true);
    if (!m_services.pickImportFile) {
        m_services.pickImportFile = [](QWidget* parent) {
            QFileDialog dialog(parent, QStringLiteral("Import Document"), AppPaths::documentsFolder());
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setNameFilters(DocumentParserFactory::supportedNameFilters());
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 24, 24, 24);
    headerColumn->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(DocumentViews::label(QStringLiteral("Documents"), Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header));
    m_summary = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), header);
    m_summary->setObjectName(QStringLiteral("librarySummary"));
    titles->addWidget(m_summary);
    titleRow->addLayout(titles);
    titleRow->addStretch();
    auto* import = new StyledButton(QStringLiteral("Import"), PrimaryButtonStyle{}, header);
    import->setObjectName(QStringLiteral("importButton"));
    import->setIcon(Icons::symbol(QStringLiteral("plus"), Qt::white));
    connect(import, &QPushButton::clicked, this, [this] {
        const QString path = m_services.pickImportFile(this);
        if (!path.isEmpty())
            importFile(path);
    });
    titleRow->addWidget(import);
    headerColumn->addLayout(titleRow);
    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("documentSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search documents..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Icons::symbol(QStringLiteral("magnifyingglass"), faint()), QLineEdit::LeadingPosition);
    m_search->setFont(Theme::font(14, QFont::Normal));
    m_search->setText(m_manager.searchText());
    connect(m_search, &QLineEdit::textChanged, &m_manager, &DocumentManager::setSearchText);
    headerColumn->addWidget(m_search);
    m_importError = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeError(), header);
    m_importError->setObjectName(QStringLiteral("importError"));
    m_importError->setWordWrap(true);
    m_importError->hide();
    headerColumn->addWidget(m_importError);
    m_importRow = new QWidget(header);
    m_importRow->setObjectName(QStringLiteral("importRow"));
    auto* importLine = new QHBoxLayout(m_importRow);
    importLine->setContentsMargins(0, 0, 0, 0);
    importLine->setSpacing(12);
    m_importStatus = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_importRow);
    m_importStatus->setObjectName(QStringLiteral("importStatus"));
    importLine->addWidget(m_importStatus, 1);
    m_importProgress = new QProgressBar(m_importRow);
    m_importProgress->setRange(0, 0); // reading a file has no steps to count
    m_importProgress->setTextVisible(false);
    m_importProgress->setFixedSize(160, 6);
    importLine->addWidget(m_importProgress);
    auto* cancel = new StyledButton(QStringLiteral("Cancel"), SecondaryButtonStyle{}, m_importRow);
    cancel->setObjectName(QStringLiteral("cancelImportButton"));
    connect(cancel, &QPushButton::clicked, &m_manager, &DocumentManager::cancelImport);
    importLine->addWidget(cancel);
    m_importRow->hide();
    headerColumn->addWidget(m_importRow);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Theme::themeBorder());
    line->setPalette(pal);
    column->addWidget(line);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 16, 16, 16);
    m_bodyLayout->setSpacing(12);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    connect(&m_manager, &DocumentManager::documentsChanged, this, &DocumentLibraryView::rebuild);
    connect(&m_manager, &DocumentManager::importStateChanged, this, &DocumentLibraryView::refreshImportState);
    connect(&m_manager, &DocumentManager::searchTextChanged, this, &DocumentLibraryView::rebuild);
    rebuild();
}

void DocumentLibraryView::rebuild()
{
    m_summary->setText(summaryText(int(m_manager.documents().size()), m_manager.storage().storageSize()));
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_manager.documents().isEmpty()) {
        auto* empty = new QWidget(m_body);
        empty->setObjectName(QStringLiteral("emptyLibrary"));
        auto* col = new QVBoxLayout(empty);
        col->setSpacing(24);
        col->setContentsMargins(32, 32, 32, 32);
        col->addStretch();
        auto* icon = new QLabel(empty);
        icon->setPixmap(Icons::symbol(QStringLiteral("doc.text.magnifyingglass"), faint()).pixmap(64, 64));
        icon->setAlignment(Qt::AlignCenter);
        col->addWidget(icon);
        auto* heading = DocumentViews::label(QStringLiteral("No Documents"), Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), empty);
        heading->setAlignment(Qt::AlignCenter);
        col->addWidget(heading);
        auto* text = DocumentViews::label(QStringLiteral("Import PDF, Word, text, or other documents to read them aloud"), Theme::font(14, QFont::Normal),
                           Theme::themeTextSecondary(), empty);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        col->addWidget(text);
        auto* button = new StyledButton(QStringLiteral("Import Document"), PrimaryButtonStyle{}, empty);
        button->setIcon(Icons::symbol(QStringLiteral("plus"), Qt::white));
        connect(button, &QPushButton::clicked, this, [this] {
            const QString path = m_services.pickImportFile(this);
            if (!path.isEmpty())
                importFile(path);
        });
        col->addWidget(button, 0, Qt::AlignHCenter);
        auto* formats = DocumentViews::label(QStringLiteral("Supported formats"), Theme::font(12, QFont::Medium), faint(), empty);
        formats->setAlignment(Qt::AlignCenter);
        col->addWidget(formats);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(12);
        chips->addStretch();
        for (const char* chip : {"PDF", "DOCX", "EPUB", "TXT", "RTF", "MD", "HTML"}) {
            auto* c = new TagBadge(DocumentTag{QUuid::createUuid(), QString::fromLatin1(chip), TagType::references, std::nullopt, false}, true, empty);
            chips->addWidget(c);
        }
        chips->addStretch();
        col->addLayout(chips);
        col->addStretch();
        m_bodyLayout->addWidget(empty, 1);
        return;
    }
    for (const ParsedDocument& d : m_manager.filteredDocuments()) {
        auto* row = new RowCard(m_body);
        row->setObjectName(QStringLiteral("documentRow"));
        row->setAccessibleName(QStringLiteral("Open ") + d.title);
        row->setCursor(Qt::PointingHandCursor);
        row->setAttribute(Qt::WA_Hover);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 16, 16, 16);
        h->setSpacing(16);
        auto* tile = new QLabel(row);
        tile->setFixedSize(48, 48);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(Icons::symbol(rowIcon(d.sourceType), Color::accent()).pixmap(24, 24));
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(Theme::themeBackgroundAlt().name()));
        h->addWidget(tile);
        auto* text = new QVBoxLayout;
        text->setSpacing(4);
        auto* title = DocumentViews::label(d.title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), row);
        title->setObjectName(QStringLiteral("documentTitle"));
        text->addWidget(title);
        const QString details = QStringLiteral("%1   •   %2   •   %3")
                                    .arg(DocumentEnums::rawValue(d.sourceType).toUpper(),
                                         DocumentViews::countText(d.sections.size(), QStringLiteral("section"), QStringLiteral("sections")),
                                         d.formattedReadingTime());
        text->addWidget(DocumentViews::label(details, Theme::font(11, QFont::Normal), faint(), row));
        if (!d.tags.isEmpty()) {
            auto* tags = new QHBoxLayout;
            tags->setSpacing(4);
            for (qsizetype i = 0; i < std::min<qsizetype>(3, d.tags.size()); ++i)
                tags->addWidget(new TagBadge(d.tags[i], true, row));
            if (d.tags.size() > 3)
                tags->addWidget(DocumentViews::label(QStringLiteral("+%1").arg(d.tags.size() - 3), Theme::font(11, QFont::Normal), faint(), row));
            tags->addStretch();
            text->addLayout(tags);
        }
        h->addLayout(text, 1);
        auto* dates = new QVBoxLayout;
        dates->setSpacing(4);
        auto* date = DocumentViews::label(QLocale::system().toString(d.importedAt.toLocalTime().date(), QLocale::ShortFormat), Theme::font(12, QFont::Medium),
                           Theme::themeTextSecondary(), row);
        date->setAlignment(Qt::AlignRight);
        dates->addWidget(date);
        if (d.author) {
            auto* author = DocumentViews::label(*d.author, Theme::font(11, QFont::Normal), faint(), row);
            author->setAlignment(Qt::AlignRight);
            dates->addWidget(author);
        }
        h->addLayout(dates);
        auto* chevron = new QLabel(row);
        chevron->setPixmap(Icons::symbol(QStringLiteral("chevron.right"), faint()).pixmap(12, 12));
        h->addWidget(chevron);
        const QUuid id = d.id;
        row->onClick = [this, id] { openDocument(id); };
        row->onMenu = [this, id](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(Icons::symbol(QStringLiteral("book.fill")), QStringLiteral("Open"), this, [this, id] { openDocument(id); });
            menu.addSeparator();
            menu.addAction(Icons::symbol(QStringLiteral("trash")), QStringLiteral("Delete"), this, [this, id] { confirmDelete(id); });
            menu.exec(at);
        };
        m_bodyLayout->addWidget(row);
    }
    m_bodyLayout->addStretch();
}

void DocumentLibraryView::refreshImportState()
{
    const bool importing = m_manager.isImporting();
    if (importing)
        m_importStatus->setText(QStringLiteral("Importing %1…").arg(m_importName.isEmpty() ? QStringLiteral("document") : m_importName));
    m_importRow->setVisible(importing);
}

void DocumentLibraryView::importFile(const QString& path)
{
    m_importError->hide();
    m_importName = QFileInfo(path).fileName();
    QPointer<DocumentLibraryView> self(this);
    m_manager.importDocument(path, [self](const DocumentManager::ImportResult& result) {
        if (!self)
            return;
        if (!result && result.error().kind() == DocumentError::Kind::cancelled)
            return; // the user stopped it: nothing to report
        if (!result) {
            DebugConsole::shared().log(QStringLiteral("Failed to import: ") + result.error().errorDescription(), DebugConsole::LogLevel::error,
                                       QStringLiteral("DocumentLibrary"));
            self->m_importError->setText(QStringLiteral("Import failed: ") + result.error().errorDescription());
            self->m_importError->show();
            return;
        }
        self->openDocument(result->id);
    });
}

QString DocumentLibraryView::importErrorText() const { return m_importError->isVisible() || !m_importError->isHidden() ? m_importError->text() : QString(); }

void DocumentLibraryView::openDocument(const QUuid& id)
{
    if (!m_manager.document(id))
        return;
    if (m_reader)
        m_reader->closeReader();
    m_reader = new DocumentReaderView(id, m_manager, m_services, this);
    m_reader->setAttribute(Qt::WA_DeleteOnClose);
    m_reader->open();
}

void DocumentLibraryView::confirmDelete(const QUuid& id)
{
    const auto d = m_manager.document(id);
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Document"),
                                QStringLiteral("Are you sure you want to delete \"%1\"? This action cannot be undone.").arg(d ? d->title : QStringLiteral("this document")),
                                QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, id, remove](QAbstractButton* b) {
        if (b == remove)
            m_manager.deleteDocument(id);
    });
    box->open();
}
