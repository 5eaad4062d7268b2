#pragma once
// The Notes tab: a 280-point column with the search field, the tag filter chips, the list of
// notes (newest first; every record that is neither trashed nor archived is a note) and the
// "New Note" bar, beside the detail pane with the selected note, or an empty state.
//
// The list follows the store: it is read again whenever a record changes. A selection stays
// while filters hide the note and clears when the note leaves the store's notes.

#include "Store/Meeting.h"
#include "UI/Notes/NoteDetailView.h"
#include "UI/Notes/NoteScreenServices.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class NoteTagFilterChip;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class SymbolButton;

/// One row of the list: type symbol, title and pin; date and duration; a two-line preview; the
/// first three tags.
class NoteRowView : public QWidget {
    Q_OBJECT
public:
    NoteRowView(const Meeting& note, QWidget* parent = nullptr);
    void setNote(const Meeting& note);
    const Meeting& note() const { return m_note; }
    /// The preview text: the transcript, else the notes, else nothing.
    static QString previewText(const Meeting& note);
    /// The date line's date: the day, in the user's locale.
    static QString dateText(const QDateTime& date);
    QStringList shownTags() const;

private:
    void rebuild();
    Meeting m_note;
};

class NotesView : public QWidget {
    Q_OBJECT
public:
    explicit NotesView(NoteScreenServices services, QWidget* parent = nullptr);
    ~NotesView() override;

    const std::vector<Meeting>& allTranscriptions() const { return m_all; }
    std::vector<Meeting> filteredTranscriptions() const;
    QStringList allTags() const;
    void toggleTagFilter(const QString& tag);
    void setSelectedTag(const std::optional<QString>& tag);
    std::optional<QString> selectedTag() const { return m_selectedTag; }
    void setSearchText(const QString& text);
    QString searchText() const { return m_searchText; }
    void select(std::optional<qint64> persistentId);
    std::optional<qint64> selectedTranscription() const { return m_selected; }
    void createNewNote();

    NoteDetailView* detailView() const { return m_detail; }
    QWidget* emptyState() const { return m_empty; }
    QListWidget* list() const { return m_list; }
    QList<NoteTagFilterChip*> chips() const;
    QString countText() const;
    QLineEdit* searchField() const { return m_search; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void reconcileSelection();
    /// Gives every row's item the height its row needs at the list's width.
    void sizeRows();
    void rebuildChips();
    void rebuildList();
    void showDetail();

    NoteScreenServices m_services;
    std::vector<Meeting> m_all;
    std::optional<qint64> m_selected;
    QString m_searchText;
    std::optional<QString> m_selectedTag;
    QList<qint64> m_listed;

    QLineEdit* m_search = nullptr;
    SymbolButton* m_clearSearch = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<NoteDetailView> m_detail;
    QWidget* m_empty = nullptr;
    bool m_listing = false;
};
