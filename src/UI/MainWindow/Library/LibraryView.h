#pragma once
// The Library tab: every saved export (transcripts, subtitles, audio, voice-overs), every
// completed meeting and subtitle project and every note's recording in one list grouped by day,
// with category chips, a search over names, summaries and the text of transcripts and subtitles,
// refresh, and the tag manager. From a row the user opens an item (a meeting in the Meetings tab,
// a subtitle project in the Subtitles tab, a note's recording at its note), shows a file in the
// file manager, copies or reads aloud its text, links it to a project, or deletes a file or a
// meeting after confirming.
//
// The items are gathered when the tab is made, when `WindowState::selectedTab` is set to the
// Library while it shows, and by refresh; the list is filtered again when the category, the
// search or the tags change. Opening a meeting leaves its id in `MeetingState::pendingMeetingId`
// for the Meetings screen; a subtitle project or a note leaves it in `WindowState::pendingItem`. Deleting an item forgets its tags; a failure says why in the error
// toast (and on standard output, as "Failed to delete file: ...").

#include "UI/Kit/ScreenServices.h"
#include "UI/MainWindow/Library/LibraryListModel.h"

#include <QPointer>
#include <QWidget>

class MeetingState;
class Notices;
class ReadAloudControl;
class WindowState;
class FileSaveManager;
class LibraryFileRow;
class LibraryListView;
class LibraryMetadataManager;
class MeetingStorage;
class NoteStore;
class SubtitleStorage;
class ProjectManager;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class SearchField;
class SymbolToolButton;

/// The shared stores the Library tab holds; unset members take the shared instances.
struct LibraryStores {
    FileSaveManager* fileSaveManager = nullptr;
    LibraryMetadataManager* metadataManager = nullptr;
    MeetingStorage* meetingStorage = nullptr;
    SubtitleStorage* subtitleStorage = nullptr;
    NoteStore* noteStore = nullptr;
    ProjectManager* projectManager = nullptr;
    LibraryContents* contents = nullptr;
    std::function<QDateTime()> now;
    /// Opens a file with the desktop's default application; false when none could.
    std::function<bool(const QString& path)> openWithDefaultApp;
};

class LibraryView : public QWidget {
    Q_OBJECT
public:
    using LibraryCategory = ::LibraryCategory;
    using LibrarySortOrder = ::LibrarySortOrder;
    using Stores = LibraryStores;

    /// The app state's objects the tab follows and changes, and the reading it starts.
    struct Dependencies {
        WindowState& windows;     ///< the selected tab (gathering again, opening an item in its tab)
        MeetingState& meetings;   ///< the meeting the Meetings screen selects next
        Notices& notices;         ///< the error toast
        ReadAloudControl& reader; ///< reading an item aloud
    };

    LibraryView(Dependencies state, ScreenServices services, Stores stores = {}, QWidget* parent = nullptr);

    // The rules of the list (see LibraryListModel).
    void loadFiles();
    const QList<LibraryFile>& files() const { return m_model.files(); }
    const QList<LibraryFile>& filteredFiles() const { return m_model.filteredFiles(); }
    const QList<LibraryItems::DayGroup>& groupedFiles() const { return m_model.groupedFiles(); }
    LibraryListModel& model() { return m_model; }

    // What the rows ask for.
    void openFile(const LibraryFile& file);
    void revealInFinder(const LibraryFile& file);
    void deleteFile(const LibraryFile& file);
    void readFileAloud(const LibraryFile& file);
    void copyFile(const LibraryFile& file);

    LibraryCategory selectedCategory() const { return m_model.filter().category; }
    void setSelectedCategory(LibraryCategory category);
    /// Opens the tag manager sheet (the header's tag button).
    void showTagManager();

    SearchField* searchField() const { return m_search; }
    QPushButton* chip(LibraryCategory category) const;
    SymbolToolButton* refreshButton() const { return m_refresh; }
    SymbolToolButton* tagsButton() const { return m_tags; }
    LibraryListView* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    bool showsEmptyState() const;
    QDialog* tagManager() const { return m_tagManager; }

private:
    static Stores withDefaults(Stores stores);
    static LibraryListModel::Sources listSources(const Stores& stores);
    void showList(bool keepPosition);
    void removeItem(const QUuid& id);
    void restyleChips();
    LibraryFileRow* makeRow(const LibraryFile& file, QWidget* parent);
    void reportFailure(const QString& message);
    /// The text a row copies and reads: a stored item's own, else the file's.
    std::optional<QString> itemText(const LibraryFile& file);

    Dependencies m_state;
    ScreenServices m_services;
    Stores m_stores;
    LibraryListModel m_model;
    SearchField* m_search = nullptr;
    QList<std::pair<LibraryCategory, QPushButton*>> m_chips;
    SymbolToolButton* m_refresh = nullptr;
    SymbolToolButton* m_tags = nullptr;
    QStackedWidget* m_content = nullptr;
    LibraryListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    bool m_keepPosition = false;
    QPointer<QDialog> m_tagManager;
};
