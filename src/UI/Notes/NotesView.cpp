#include "UI/Notes/NotesView.h"

#include "Base/CountText.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NoteFilters.h"
#include "Notes/NoteStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Notes/NoteDetailView.h"
#include "UI/Notes/NoteWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
QColor listSecondary() { return Theme::themeTextSecondary(); }

// The list's item margin (its style sheet's `margin: 1px 6px`): a row widget gets its item's
// height less the margin, so an item is the row's height plus the margin.
constexpr int kItemMarginX = 6, kItemMarginY = 1;
/// The item of `row` in a list whose rows are `width` wide: its wrapped preview measured there.
QSize itemSize(const NoteRowView* row, int width)
{
    const int rowWidth = width - 2 * kItemMarginX;
    const int height = rowWidth > 0 && row->hasHeightForWidth() ? row->heightForWidth(rowWidth) : row->sizeHint().height();
    return QSize(0, height + 2 * kItemMarginY);
}
}

// ---- NoteRowView ------------------------------------------------------------------------------

NoteRowView::NoteRowView(const Meeting& note, QWidget* parent) : QWidget(parent), m_note(note)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    rebuild();
}

void NoteRowView::setNote(const Meeting& note)
{
    const bool same = note.recordValues() == m_note.recordValues();
    m_note = note;
    if (!same)
        rebuild();
}

QString NoteRowView::previewText(const Meeting& note)
{
    if (!note.transcriptText.isEmpty())
        return note.transcriptText;
    return note.notes;
}

QString NoteRowView::dateText(const QDateTime& date)
{
    const QDate day = date.toLocalTime().date();
    const QLocale locale;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d, yyyy"));
    return locale.toString(day, QLocale::ShortFormat);
}

QStringList NoteRowView::shownTags() const { return m_note.tags.mid(0, 3); }

void NoteRowView::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // A nested layout is its own item: deleting the item deletes the layout, once.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        delete item->widget();
        delete item;
    }
    const QColor accent = Color::accent();
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(ScreenWidgets::symbol(m_note.transcriptionTypeIcon, accent, 12, this));
    auto* title = NoteWidgets::label(m_note.title, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), this);
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLine->addWidget(title, 1);
    if (m_note.isPinned) {
        auto* pin = ScreenWidgets::symbol(QStringLiteral("pin.fill"), accent, 10, this);
        pin->setObjectName(QStringLiteral("rowPin"));
        titleLine->addWidget(pin);
    }
    column->addLayout(titleLine);

    auto* dateLine = new QHBoxLayout;
    dateLine->setSpacing(8);
    auto* date = NoteWidgets::label(dateText(m_note.createdAt), Theme::themeCaption(), listSecondary(), this);
    date->setObjectName(QStringLiteral("rowDate"));
    dateLine->addWidget(date);
    if (m_note.duration > 0) {
        auto* duration = NoteWidgets::label(m_note.formattedDuration(), Theme::themeCaption(), listSecondary(), this);
        duration->setObjectName(QStringLiteral("rowDuration"));
        dateLine->addWidget(duration);
    }
    dateLine->addStretch(1);
    column->addLayout(dateLine);

    const QString preview = previewText(m_note);
    if (!preview.isEmpty()) {
        // Two lines at most: the first few hundred characters are plenty for two lines.
        QLabel* text = ScreenWidgets::text(preview.left(400).simplified(), Theme::themeBodySmall(), listSecondary(), this);
        text->setObjectName(QStringLiteral("rowPreview"));
        // From the top: the first two lines show whole, the rest is cut below them.
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(text);
    }
    if (!m_note.tags.isEmpty()) {
        auto* tags = new QHBoxLayout;
        tags->setSpacing(2);
        for (const QString& tag : shownTags()) {
            auto* chip = new CapsuleChip(tag, Theme::font(10, QFont::Medium), [] { return Color::accent(); },
                                         [] { return ScreenWidgets::withAlpha(Color::accent(), 0.15); }, QMargins(6, 2, 6, 2), this);
            chip->setObjectName(QStringLiteral("rowTag"));
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            tags->addWidget(chip);
        }
        tags->addStretch(1);
        column->addLayout(tags);
    }
    // Children made while the row is on screen stay hidden until the event loop shows them, and
    // a hidden child takes no room: without this the row's size would be its margins alone.
    if (isVisible())
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
    // The list gives a shown row its width: a rebuilt row keeps it (its smallest size would
    // squeeze the title into a narrow column until the list is next laid out) and only takes
    // the height its new content needs there.
    if (isVisible() && width() > 0)
        resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
    else
        adjustSize();
}

// ---- NotesView --------------------------------------------------------------------------------

NotesView::NotesView(NoteScreenServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("NotesView"));
    auto* rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    auto* listColumn = new QWidget(this);
    listColumn->setObjectName(QStringLiteral("notesListColumn"));
    listColumn->setFixedWidth(280);
    auto* column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchBox = new CapsuleBox([] { return Theme::themeInputBackground(); }, listColumn, 8);
    searchBox->setObjectName(QStringLiteral("notesSearch"));
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(8, 6, 8, 6);
    search->setSpacing(6);
    search->addWidget(ScreenWidgets::symbol(QStringLiteral("magnifyingglass"), listSecondary(), 14, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setPlaceholderText(QStringLiteral("Search notes..."));
    m_search->setAccessibleName(QStringLiteral("Search notes"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    search->addWidget(m_search, 1);
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle.fill"), [] { return listSecondary(); }, 14, searchBox);
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->hide();
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_search->clear(); });
    search->addWidget(m_clearSearch);
    auto* searchWrap = new QVBoxLayout;
    searchWrap->setContentsMargins(12, 12, 12, 0);
    searchWrap->addWidget(searchBox);
    column->addLayout(searchWrap);

    m_chipScroll = new QScrollArea(listColumn);
    m_chipScroll->setObjectName(QStringLiteral("notesTagChips"));
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setWidgetResizable(true);
    auto* chips = new QWidget(m_chipScroll);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(12, 8, 12, 8);
    m_chipRow->setSpacing(4);
    m_chipScroll->setWidget(chips);
    m_chipScroll->setFixedHeight(40);
    column->addWidget(m_chipScroll);
    column->addSpacing(8);
    column->addWidget(ScreenWidgets::line(listColumn));

    m_list = new QListWidget(listColumn);
    m_list->setObjectName(QStringLiteral("notesList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { border-radius: 6px; margin: %2px %3px; }"
                                         "QListWidget::item:selected { background: %1; }")
                              .arg(ScreenWidgets::withAlpha(Color::accent(), 0.18).name(QColor::HexArgb))
                              .arg(kItemMarginY)
                              .arg(kItemMarginX));
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_listing || row < 0 || row >= m_listed.size())
            return;
        select(m_listed[row]);
    });
    column->addWidget(m_list, 1);
    m_list->viewport()->installEventFilter(this);
    column->addWidget(ScreenWidgets::line(listColumn));

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    auto* newNote = new SymbolButton(QStringLiteral("plus"), [] { return Color::accent(); }, 12, listColumn);
    newNote->setText(QStringLiteral("New Note"));
    newNote->setObjectName(QStringLiteral("newNoteBar"));
    newNote->setAccessibleName(QStringLiteral("New Note"));
    newNote->setFont(Theme::font(12, QFont::Medium));
    connect(newNote, &QAbstractButton::clicked, this, &NotesView::createNewNote);
    bottom->addWidget(newNote);
    bottom->addStretch(1);
    m_count = NoteWidgets::label(QString(), Theme::themeCaption(), listSecondary(), listColumn);
    m_count->setObjectName(QStringLiteral("notesCount"));
    bottom->addWidget(m_count);
    column->addLayout(bottom);
    rowLayout->addWidget(listColumn);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, ScreenWidgets::withAlpha(Theme::themeBorder(), 0.6));
    divider->setPalette(pal);
    rowLayout->addWidget(divider);

    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("notesDetailPane"));
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(detail);
    m_empty->setObjectName(QStringLiteral("notesEmptyState"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(24);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(ScreenWidgets::symbol(QStringLiteral("note.text"), Theme::themeTextTertiary(), 48, m_empty), 0, Qt::AlignHCenter);
    auto* hint = NoteWidgets::label(QStringLiteral("Select a note or create a new one"), Theme::themeBody(), listSecondary(), m_empty);
    emptyColumn->addWidget(hint, 0, Qt::AlignHCenter);
    auto* create = new StyledButton(QStringLiteral("New Note"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, m_empty);
    create->setObjectName(QStringLiteral("newNoteEmpty"));
    create->setIcon(Icons::symbol(QStringLiteral("plus"), Color::accentContrastText()));
    connect(create, &QPushButton::clicked, this, &NotesView::createNewNote);
    emptyColumn->addWidget(create, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_detailLayout->addWidget(m_empty);
    rowLayout->addWidget(detail, 1);

    connect(m_services.store, &NoteStore::changed, this, &NotesView::reload);
    m_all = m_services.store->notes();
    rebuildChips();
    rebuildList();
    showDetail();
}

NotesView::~NotesView() = default;

std::vector<Meeting> NotesView::filteredTranscriptions() const { return NoteFilters::filtered(m_all, m_selectedTag, m_searchText); }

QStringList NotesView::allTags() const { return NoteFilters::allTags(m_all); }

QList<NoteTagFilterChip*> NotesView::chips() const { return m_chipScroll->widget()->findChildren<NoteTagFilterChip*>(); }

QString NotesView::countText() const { return m_count->text(); }

void NotesView::toggleTagFilter(const QString& tag) { setSelectedTag(NoteFilters::toggled(m_selectedTag, tag)); }

void NotesView::setSelectedTag(const std::optional<QString>& tag)
{
    m_selectedTag = tag;
    rebuildChips();
    rebuildList();
}

void NotesView::setSearchText(const QString& text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_clearSearch->setVisible(!text.isEmpty());
    rebuildList();
}

void NotesView::select(std::optional<qint64> persistentId)
{
    if (m_selected == persistentId)
        return;
    m_selected = persistentId;
    rebuildList();
    showDetail();
}

void NotesView::createNewNote()
{
    QPointer<NotesView> self(this);
    NoteStore* store = m_services.store;
    m_services.whenStoreReady([self, store] {
        Meeting note = Meeting::make(QStringLiteral("New Note"), std::nullopt, nullptr, 0);
        note.transcriptionTypeName = QStringLiteral("Note");
        note.transcriptionTypeIcon = QStringLiteral("note.text");
        note.processingStateRaw = QStringLiteral("completed");
        const std::optional<qint64> id = store->insert(note);
        if (self && id)
            self->select(*id);
    });
}

void NotesView::reload()
{
    m_all = m_services.store->notes();
    reconcileSelection();
    rebuildChips();
    rebuildList();
    showDetail();
}

void NotesView::reconcileSelection()
{
    if (!m_selected)
        return;
    const bool present = std::any_of(m_all.begin(), m_all.end(), [&](const Meeting& n) { return n.persistentId == *m_selected; });
    if (!present)
        m_selected.reset();
}

void NotesView::rebuildChips()
{
    const QStringList tags = allTags();
    QStringList shown{QStringLiteral("All")};
    shown << tags;
    QStringList existing;
    for (NoteTagFilterChip* chip : chips())
        existing << chip->name() + (chip->isSelected() ? QStringLiteral("*") : QString());
    QStringList wanted{QStringLiteral("All") + (!m_selectedTag ? QStringLiteral("*") : QString())};
    for (const QString& tag : tags)
        wanted << tag + (m_selectedTag == tag ? QStringLiteral("*") : QString());
    m_chipScroll->setVisible(!tags.isEmpty());
    if (existing == wanted && !tags.isEmpty())
        return;
    while (QLayoutItem* item = m_chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (tags.isEmpty())
        return;
    QWidget* owner = m_chipScroll->widget();
    m_chipRow->addWidget(new NoteTagFilterChip(QStringLiteral("All"), !m_selectedTag, [this] { setSelectedTag(std::nullopt); }, owner));
    for (const QString& tag : tags)
        m_chipRow->addWidget(new NoteTagFilterChip(tag, m_selectedTag == tag, [this, tag] { toggleTagFilter(tag); }, owner));
    m_chipRow->addStretch(1);
}

void NotesView::rebuildList()
{
    const std::vector<Meeting> shown = filteredTranscriptions();
    QList<qint64> ids;
    for (const Meeting& n : shown)
        ids << n.persistentId;
    m_listing = true;
    if (ids != m_listed) {
        m_list->clear();
        m_listed = ids;
        for (const Meeting& n : shown) {
            auto* item = new QListWidgetItem(m_list);
            m_list->setItemWidget(item, new NoteRowView(n, m_list));
        }
    } else {
        for (int i = 0; i < int(shown.size()); ++i)
            static_cast<NoteRowView*>(m_list->itemWidget(m_list->item(i)))->setNote(shown[size_t(i)]);
    }
    sizeRows();
    const int selectedRow = m_selected ? int(m_listed.indexOf(*m_selected)) : -1;
    // A selected note that the filters hide has no row: no row is current, so that a click on
    // any row selects it.
    m_list->setCurrentRow(selectedRow);
    m_listing = false;
    m_count->setText(CountText::of(qint64(shown.size()), QStringLiteral("note"), QStringLiteral("notes")));
}

bool NotesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        sizeRows();
    return QWidget::eventFilter(watched, event);
}

void NotesView::sizeRows()
{
    const int width = m_list->viewport()->width();
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* row = static_cast<NoteRowView*>(m_list->itemWidget(m_list->item(i))); row && m_list->item(i)->sizeHint() != itemSize(row, width))
            m_list->item(i)->setSizeHint(itemSize(row, width));
}

void NotesView::showDetail()
{
    const bool show = m_selected && m_services.store->exists(*m_selected);
    // The old view may be the sender of what brought us here (its delete button): it goes
    // once control is back in the event loop.
    auto dropDetail = [this] {
        if (!m_detail)
            return;
        m_detailLayout->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    };
    if (!show) {
        dropDetail();
        m_empty->show();
        return;
    }
    if (m_detail && m_detail->persistentId() == *m_selected)
        return;
    dropDetail();
    m_empty->hide();
    m_detail = new NoteDetailView(*m_selected, m_services, m_empty->parentWidget());
    connect(m_detail, &NoteDetailView::noteGone, this, &NotesView::reload, Qt::QueuedConnection);
    m_detailLayout->addWidget(m_detail);
    m_detail->show();
}

#include "moc_NotesView.cpp"
