#pragma once
// The Library tab's list state: the gathered items, the category, tags, search text and order,
// and the filtered, day-grouped list they give. The list is worked out once per change of one of
// them (not at every redraw); a search text that extends the previous one only narrows the list
// already found, which gives the same items in the same order.

#include "UI/MainWindow/Library/LibraryFile.h"

#include <QObject>

/// What the list reads besides its items.
struct LibraryListSources {
    LibraryContents* contents = nullptr; ///< default: the shared one
    LibraryItems::TagsOf tagsOf;        ///< default: no file carries tags
    std::function<QDateTime()> now;     ///< default: the current time
    QLocale locale;
};

class LibraryListModel : public QObject {
    Q_OBJECT
public:
    using Sources = LibraryListSources;
    explicit LibraryListModel(Sources sources = {}, QObject* parent = nullptr);

    const QList<LibraryFile>& files() const { return m_files; }
    const LibraryItems::Filter& filter() const { return m_filter; }
    LibraryContents& contents() const { return *m_sources.contents; }

    /// The gathering's result; the category, tags, search and order stay.
    void setFiles(QList<LibraryFile> files);
    void setCategory(LibraryCategory category);
    void setSelectedTags(const QSet<QUuid>& tags);
    void setSearchText(const QString& text);
    void setSortOrder(LibrarySortOrder order);
    /// Filters again (the tags of files changed, or the day did).
    void refilter();
    /// Drops every item with this id (a deleted item); the others keep their order.
    void removeItem(const QUuid& id);

    const QList<LibraryFile>& filteredFiles() const { return m_filtered; }
    const QList<LibraryItems::DayGroup>& groupedFiles() const { return m_grouped; }
    /// Times the whole list was filtered, and times a list was narrowed instead.
    int fullPasses() const { return m_fullPasses; }
    int narrowings() const { return m_narrowings; }

signals:
    /// The filtered list changed (it may be the same items).
    void changed();

private:
    void regroup();

    Sources m_sources;
    QList<LibraryFile> m_files;
    LibraryItems::Filter m_filter;
    QList<LibraryFile> m_filtered;
    QList<LibraryItems::DayGroup> m_grouped;
    int m_fullPasses = 0;
    int m_narrowings = 0;
};
