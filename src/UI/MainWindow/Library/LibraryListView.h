#pragma once
// The Library's day-grouped list: one section per day, its label as the header and its rows on
// a rounded panel, in a scroll area whose topmost header stays pinned while the list scrolls.
// Rows are made as they come near the visible part (a screenful ahead), so a list of thousands
// of items shows at once; the scroll range grows as they are made.

#include "UI/MainWindow/Library/LibraryFile.h"

#include <QScrollArea>
#include <functional>

class LibraryFileRow;
class QLabel;

class LibraryListView : public QScrollArea {
    Q_OBJECT
public:
    /// Makes the row of an item (the tab gives it its title and actions).
    using RowFactory = std::function<LibraryFileRow*(const LibraryFile& file, QWidget* parent)>;

    explicit LibraryListView(RowFactory factory, QWidget* parent = nullptr);

    /// Shows these sections; the rows made before go, and the list starts at the top unless
    /// `keepPosition` (a deletion keeps the place).
    void setGroups(const QList<LibraryItems::DayGroup>& groups, bool keepPosition = false);
    const QList<LibraryItems::DayGroup>& groups() const { return m_groups; }

    /// The rows made so far, in list order.
    const QList<LibraryFileRow*>& rows() const { return m_rows; }
    int itemCount() const { return m_count; }
    /// The row of an item, making rows up to it first; null when it is not listed.
    LibraryFileRow* row(const QUuid& id);
    /// The label of the header pinned at the top now (empty: none pinned).
    QString pinnedLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Content;
    void buildUntil(int bottom);
    void buildNext();
    void relayout();
    void updatePinned();

    RowFactory m_factory;
    Content* m_content = nullptr;
    QLabel* m_pinned = nullptr;
    QList<LibraryItems::DayGroup> m_groups;
    int m_count = 0;
    /// Made rows; the flat position of the next row to make is m_rows.size().
    QList<LibraryFileRow*> m_rows;
    struct Section {
        int headerTop = 0;
        int bodyTop = 0;
        int bodyBottom = 0;
    };
    QList<Section> m_sections;
    int m_builtBottom = 0;
};
