#include "UI/MainWindow/Library/LibraryListModel.h"

LibraryListModel::LibraryListModel(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources))
{
    if (!m_sources.contents)
        m_sources.contents = &LibraryContents::shared();
    if (!m_sources.now)
        m_sources.now = [] { return QDateTime::currentDateTime(); };
}

void LibraryListModel::setFiles(QList<LibraryFile> files)
{
    m_files = std::move(files);
    m_sources.contents->retain(m_files);
    refilter();
}

void LibraryListModel::setCategory(LibraryCategory category)
{
    if (m_filter.category == category)
        return;
    m_filter.category = category;
    refilter();
}

void LibraryListModel::setSelectedTags(const QSet<QUuid>& tags)
{
    if (m_filter.selectedTags == tags)
        return;
    m_filter.selectedTags = tags;
    refilter();
}

void LibraryListModel::setSearchText(const QString& text)
{
    if (m_filter.searchText == text)
        return;
    const QString previous = m_filter.searchText;
    m_filter.searchText = text;
    // What contains the longer text contains the shorter one: only the items found go on.
    if (!previous.isEmpty() && text.startsWith(previous)) {
        ++m_narrowings;
        m_filtered = LibraryItems::searched(m_filtered, text, *m_sources.contents);
        regroup();
        return;
    }
    refilter();
}

void LibraryListModel::setSortOrder(LibrarySortOrder order)
{
    if (m_filter.sortOrder == order)
        return;
    m_filter.sortOrder = order;
    refilter();
}

void LibraryListModel::refilter()
{
    ++m_fullPasses;
    m_filtered = LibraryItems::filtered(m_files, m_filter, m_sources.tagsOf, *m_sources.contents, m_sources.locale);
    regroup();
}

void LibraryListModel::removeItem(const QUuid& id)
{
    m_files.removeIf([&](const LibraryFile& f) { return f.id == id; });
    m_filtered.removeIf([&](const LibraryFile& f) { return f.id == id; });
    regroup();
}

void LibraryListModel::regroup()
{
    m_grouped = LibraryItems::grouped(m_filtered, m_sources.now(), m_sources.locale);
    emit changed();
}

#include "moc_LibraryListModel.cpp"
