#include "UI/MainWindow/Library/LibraryView.h"

#include "Base/FileSaveManager.h"
#include "Base/Theme.h"
#include "Meetings/MeetingStorage.h"
#include "Notes/NoteStore.h"
#include "Subtitles/SubtitleStorage.h"
#include "Platform/JsonCodec.h"
#include "State/MeetingState.h"
#include "State/Notices.h"
#include "Speech/VoiceOption.h"
#include "State/ReadAloudControl.h"
#include "State/WindowState.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/MainWindow/Library/LibraryListView.h"
#include "UI/MainWindow/Library/LibraryMetadataManager.h"
#include "UI/MainWindow/Library/TagManagerSheet.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

namespace {
std::optional<MeetingRecording> storedMeeting(const MeetingStorage& storage, const LibraryFile& file)
{
    if (!file.meetingId)
        return std::nullopt;
    for (const MeetingRecording& m : storage.meetings())
        if (m.id == *file.meetingId)
            return m;
    return std::nullopt;
}

/// What the empty list says: the search that found nothing, else what the chip lists.
QString emptyText(LibraryCategory category, const QString& search)
{
    if (!search.trimmed().isEmpty())
        return QStringLiteral("Nothing matches \u201C%1\u201D").arg(search.trimmed());
    switch (category) {
    case LibraryCategory::subtitles: return QStringLiteral("No subtitle files yet");
    case LibraryCategory::audio: return QStringLiteral("No audio files yet");
    case LibraryCategory::voiceovers: return QStringLiteral("No voice-overs yet");
    case LibraryCategory::meetings: return QStringLiteral("No processed meetings yet");
    case LibraryCategory::all:
    case LibraryCategory::transcripts: break;
    }
    return QStringLiteral("No transcripts yet");
}

QString chipStyle(bool selected)
{
    return QStringLiteral("QPushButton { border: none; border-radius: 12px; padding: 5px 10px; background: %1; color: %2; font-weight: %3; }")
        .arg(selected ? Theme::themeInputBackground().name() : QStringLiteral("transparent"),
             (selected ? Theme::themeTextPrimary() : Theme::themeTextTertiary()).name(QColor::HexArgb), selected ? QStringLiteral("600") : QStringLiteral("400"));
}
}

LibraryView::Stores LibraryView::withDefaults(Stores stores)
{
    if (!stores.fileSaveManager)
        stores.fileSaveManager = &FileSaveManager::shared();
    if (!stores.metadataManager)
        stores.metadataManager = &LibraryMetadataManager::shared();
    if (!stores.meetingStorage)
        stores.meetingStorage = &MeetingStorage::shared();
    if (!stores.subtitleStorage)
        stores.subtitleStorage = &SubtitleStorage::shared();
    if (!stores.noteStore)
        stores.noteStore = &NoteStore::shared();
    if (!stores.projectManager)
        stores.projectManager = &ProjectManager::shared();
    if (!stores.contents)
        stores.contents = &LibraryContents::shared();
    if (!stores.now)
        stores.now = [] { return QDateTime::currentDateTime(); };
    if (!stores.openWithDefaultApp)
        stores.openWithDefaultApp = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return stores;
}

LibraryListModel::Sources LibraryView::listSources(const Stores& stores)
{
    LibraryMetadataManager* tags = stores.metadataManager;
    return {stores.contents,
            [tags](const QString& path) {
                QSet<QUuid> ids;
                for (const FileTag& t : tags->tagsForFile(path))
                    ids.insert(t.id);
                return ids;
            },
            stores.now, QLocale()};
}

LibraryView::LibraryView(Dependencies state, ScreenServices services, Stores stores, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)), m_stores(withDefaults(std::move(stores))), m_model(listSources(m_stores))
{
    LibraryMetadataManager* tags = m_stores.metadataManager;

    setObjectName(QStringLiteral("libraryView"));
    ListScreen::fillWithBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the title, the category chips, the tags and refresh buttons. The title keeps its
    // width; where the chips do not fit beside it on one line they wrap onto a second.
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(24, 20, 24, 12);
    h->setSpacing(6);
    auto* title = ScreenWidgets::text(QStringLiteral("Library"), Theme::font(28, QFont::DemiBold), Theme::themeTextPrimary(), header);
    title->setWordWrap(false);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    h->addWidget(title, 0, Qt::AlignTop);
    h->addStretch();
    auto* chips = new QWidget(header);
    chips->setObjectName(QStringLiteral("categoryChips"));
    auto* flow = new FlowLayout(6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    h->addWidget(chips, 0, Qt::AlignVCenter);
    for (LibraryCategory category : LibraryCategories::all()) {
        auto* chip = new QPushButton(LibraryCategories::rawValue(category), chips);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setFont(Theme::font(12, QFont::Normal));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, category] { setSelectedCategory(category); });
        flow->addWidget(chip);
        m_chips.append({category, chip});
    }
    h->addSpacing(8);
    m_tags = new SymbolToolButton(QStringLiteral("tag"), Theme::themeTextTertiary(), 13, QStringLiteral("Manage Tags"), header);
    connect(m_tags, &QToolButton::clicked, this, &LibraryView::showTagManager);
    h->addWidget(m_tags);
    m_refresh = new SymbolToolButton(QStringLiteral("arrow.clockwise"), Theme::themeTextTertiary(), 13, QStringLiteral("Refresh"), header);
    connect(m_refresh, &QToolButton::clicked, this, &LibraryView::loadFiles);
    h->addWidget(m_refresh);
    column->addWidget(header);

    // Search: every change filters at once.
    m_search = new SearchField(QStringLiteral("Search transcripts, files..."), true, Theme::themeInputBackground(), 8, this);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(24, 0, 24, 16);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) { m_model.setSearchText(text); });

    m_content = new QStackedWidget(this);
    m_list = new LibraryListView([this](const LibraryFile& file, QWidget* parent) { return makeRow(file, parent); }, m_content);
    m_content->addWidget(m_list);
    auto* emptyHost = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->addStretch();
    emptyColumn->addWidget(ScreenWidgets::symbol(QStringLiteral("doc.text"), Theme::themeTextTertiary(), 40, emptyHost), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(12);
    auto* emptyText = ScreenWidgets::text(QStringLiteral("No transcripts yet"), Theme::font(15, QFont::Normal), Theme::themeTextTertiary(), emptyHost);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyText->setObjectName(QStringLiteral("libraryEmptyText"));
    m_emptyText = emptyText;
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();
    m_content->addWidget(emptyHost);
    m_empty = emptyHost;
    emptyHost->setObjectName(QStringLiteral("libraryEmptyState"));
    column->addWidget(m_content, 1);

    connect(&m_model, &LibraryListModel::changed, this, [this] { showList(m_keepPosition); });
    // The tags decide the tag filter: the list follows them without gathering again.
    connect(tags, &LibraryMetadataManager::fileTagAssignmentsChanged, this, [this] {
        if (!m_model.filter().selectedTags.isEmpty())
            m_model.refilter();
    });
    connect(tags, &LibraryMetadataManager::tagsChanged, this, [this] {
        if (!m_model.filter().selectedTags.isEmpty())
            m_model.refilter();
    });
    connect(&m_state.windows, &WindowState::selectedTabChanged, this, [this] {
        if (m_state.windows.selectedTab() == AppTab::library)
            loadFiles();
    });
    restyleChips();
    loadFiles();
}

QPushButton* LibraryView::chip(LibraryCategory category) const
{
    for (const auto& [c, button] : m_chips)
        if (c == category)
            return button;
    return nullptr;
}

bool LibraryView::showsEmptyState() const { return m_content->currentWidget() != m_list; }

void LibraryView::restyleChips()
{
    for (const auto& [category, button] : m_chips) {
        const bool selected = category == selectedCategory();
        button->setChecked(selected);
        button->setStyleSheet(chipStyle(selected));
    }
}

void LibraryView::setSelectedCategory(LibraryCategory category)
{
    m_model.setCategory(category);
    restyleChips();
}

void LibraryView::loadFiles()
{
    m_model.setFiles(LibraryItems::gather(m_stores.fileSaveManager->baseDirectory(), m_stores.meetingStorage->meetings(),
                                          m_stores.subtitleStorage->projects(), m_stores.noteStore->notes()));
}

void LibraryView::showList(bool keepPosition)
{
    if (m_model.filteredFiles().isEmpty()) {
        m_emptyText->setText(emptyText(m_model.filter().category, m_model.filter().searchText));
        m_list->setGroups({});
        m_content->setCurrentIndex(1);
        return;
    }
    m_content->setCurrentWidget(m_list);
    m_list->setGroups(m_model.groupedFiles(), keepPosition);
}

LibraryFileRow* LibraryView::makeRow(const LibraryFile& file, QWidget* parent)
{
    LibraryContents& contents = *m_stores.contents;
    const bool hasPreview = contents.previewText(file).has_value();
    QPointer<LibraryView> self(this);
    LibraryFileRow::Actions actions;
    actions.onOpen = [self, file] {
        if (self)
            self->openFile(file);
    };
    actions.onShowInFinder = [self, file] {
        if (self)
            self->revealInFinder(file);
    };
    actions.onDelete = [self, file] {
        if (self)
            self->deleteFile(file);
    };
    actions.onReadAloud = [self, file] {
        if (self)
            self->readFileAloud(file);
    };
    actions.onCopy = [self, file] {
        if (self)
            self->copyFile(file);
    };
    return new LibraryFileRow(file, contents.displayTitle(file), hasPreview, *m_stores.projectManager, std::move(actions), parent);
}

void LibraryView::openFile(const LibraryFile& file)
{
    if (file.isMeeting()) {
        if (!file.meetingId)
            return;
        // The Meetings screen selects the meeting when it shows.
        m_state.meetings.setPendingMeetingId(JsonCodec::uuidText(*file.meetingId));
        m_state.windows.setSelectedTab(AppTab::meetings);
        return;
    }
    // A subtitle project and a note open in their tabs, which find them waiting there; the
    // project's source and the note's recording are left alone.
    if (file.isSubtitleProject()) {
        m_state.windows.setPendingItem(WindowState::ItemRequest{AppTab::subtitles, file.subtitleProjectId->toString(QUuid::WithoutBraces)});
        m_state.windows.setSelectedTab(AppTab::subtitles);
        return;
    }
    if (file.isNoteRecording()) {
        m_state.windows.setPendingItem(WindowState::ItemRequest{AppTab::notes, QString::number(*file.noteId)});
        m_state.windows.setSelectedTab(AppTab::notes);
        return;
    }
    if (!m_stores.openWithDefaultApp(file.path()))
        reportFailure(QStringLiteral("No application could open “%1”.").arg(QFileInfo(file.path()).fileName()));
}

void LibraryView::revealInFinder(const LibraryFile& file)
{
    if (!file.isStoredItem() && m_services.revealFile)
        m_services.revealFile(file.path());
}

std::optional<QString> LibraryView::itemText(const LibraryFile& file)
{
    if (file.isSubtitleProject() || file.isNoteRecording())
        return file.itemText;
    return m_stores.contents->text(file);
}

void LibraryView::copyFile(const LibraryFile& file)
{
    const std::optional<QString> text = itemText(file);
    if (text && m_services.copyText)
        m_services.copyText(*text);
}

void LibraryView::readFileAloud(const LibraryFile& file)
{
    QString text;
    if (file.isMeeting()) {
        const auto meeting = storedMeeting(*m_stores.meetingStorage, file);
        if (!meeting)
            return;
        if (meeting->transcript) {
            QStringList parts;
            for (const DiarizedSegment& segment : meeting->transcript->segments)
                parts << segment.text;
            text = parts.join(QLatin1Char(' '));
        } else if (meeting->summary) {
            text = meeting->summary->overview;
        } else {
            return;
        }
    } else {
        const std::optional<QString> content = itemText(file);
        if (!content || (file.isStoredItem() && content->trimmed().isEmpty()))
            return;
        text = *content;
    }
    m_state.reader.readAloud(text, std::nullopt, true);
}

void LibraryView::deleteFile(const LibraryFile& file)
{
    // Their tabs delete them (the row offers no Delete): nothing here touches their files.
    if (file.isSubtitleProject() || file.isNoteRecording())
        return;
    LibraryMetadataManager& tags = *m_stores.metadataManager;
    if (file.isMeeting()) {
        const auto meeting = storedMeeting(*m_stores.meetingStorage, file);
        if (!meeting)
            return;
        m_stores.meetingStorage->deleteMeeting(*meeting);
        // Meetings without audio share the path "/": only an audio file's own tags go.
        if (file.path() != QLatin1String("/"))
            tags.forgetPath(file.path());
        removeItem(file.id);
        return;
    }
    QString error;
    if (file.isFolder) {
        if (!QDir(file.path()).removeRecursively())
            error = QFileInfo::exists(file.path()) ? QStringLiteral("the folder could not be removed completely") : QStringLiteral("No such file or directory");
    } else {
        QFile target(file.path());
        if (!target.remove())
            error = target.errorString();
    }
    if (!error.isEmpty()) {
        std::printf("Failed to delete file: %s\n", error.toLocal8Bit().constData());
        std::fflush(stdout);
        reportFailure(QStringLiteral("Could not delete “%1”: %2.").arg(QFileInfo(file.path()).fileName(), error));
        return;
    }
    tags.forgetPath(file.path(), file.isFolder);
    removeItem(file.id);
}

void LibraryView::removeItem(const QUuid& id)
{
    // The list stays where it was; the day's section goes when it empties.
    m_keepPosition = true;
    m_model.removeItem(id);
    m_keepPosition = false;
}

void LibraryView::reportFailure(const QString& message)
{
    m_state.notices.showErrorToast(message, std::nullopt, 5);
}

void LibraryView::showTagManager()
{
    if (m_tagManager) {
        m_tagManager->raise();
        return;
    }
    auto* sheet = new TagManagerSheet(*m_stores.metadataManager, window());
    m_tagManager = sheet;
    ListScreen::presentSheet(sheet);
}

#include "moc_LibraryView.cpp"
