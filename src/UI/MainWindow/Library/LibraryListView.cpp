#include "UI/MainWindow/Library/LibraryListView.h"

#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {
constexpr int kTopPadding = 8;
constexpr int kListMargin = 24;
constexpr int kSectionGap = 16;

QFont headerFont()
{
    QFont f = Theme::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}
int headerHeight() { return 8 + QFontMetrics(headerFont()).height() + 8; }
}

class LibraryListView::Content : public QWidget {
public:
    explicit Content(LibraryListView* list) : QWidget(list), m_list(list) { setObjectName(QStringLiteral("libraryListContent")); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect dirty = event->rect();
        for (qsizetype s = 0; s < m_list->m_sections.size(); ++s) {
            const Section& section = m_list->m_sections[s];
            if (section.headerTop > dirty.bottom() || section.bodyBottom < dirty.top())
                continue;
            p.setFont(headerFont());
            p.setPen(Theme::themeTextTertiary());
            p.drawText(QRect(kListMargin, section.headerTop + 8, width() - 2 * kListMargin, QFontMetrics(headerFont()).height()),
                       Qt::AlignLeft | Qt::AlignVCenter, m_list->m_groups[s].label);
            QPainterPath body;
            body.addRoundedRect(QRectF(kListMargin, section.bodyTop, width() - 2 * kListMargin, section.bodyBottom - section.bodyTop), 10, 10);
            p.fillPath(body, ScreenWidgets::withAlpha(Theme::themeInputBackground(), 0.3));
        }
    }

private:
    LibraryListView* m_list;
};

LibraryListView::LibraryListView(RowFactory factory, QWidget* parent) : QScrollArea(parent), m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("libraryList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content = new Content(this);
    setWidget(m_content);
    m_pinned = new QLabel(viewport());
    m_pinned->setObjectName(QStringLiteral("pinnedHeader"));
    m_pinned->setFont(headerFont());
    m_pinned->setContentsMargins(kListMargin, 8, kListMargin, 8);
    m_pinned->setAutoFillBackground(true);
    QPalette pal = m_pinned->palette();
    pal.setColor(QPalette::Window, Theme::themeBackground());
    pal.setColor(QPalette::WindowText, Theme::themeTextTertiary());
    m_pinned->setPalette(pal);
    m_pinned->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pinned->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        buildUntil(value + 2 * viewport()->height());
        updatePinned();
    });
}

void LibraryListView::setGroups(const QList<LibraryItems::DayGroup>& groups, bool keepPosition)
{
    const int position = verticalScrollBar()->value();
    qDeleteAll(m_rows);
    m_rows.clear();
    m_sections.clear();
    m_groups = groups;
    m_count = 0;
    for (const auto& g : m_groups)
        m_count += int(g.files.size());
    m_builtBottom = kTopPadding;
    m_content->resize(viewport()->width(), m_builtBottom);
    buildUntil((keepPosition ? position : 0) + 2 * std::max(viewport()->height(), 400));
    verticalScrollBar()->setValue(keepPosition ? position : 0);
    updatePinned();
    m_content->update();
}

void LibraryListView::buildUntil(int bottom)
{
    const qsizetype before = m_rows.size();
    while (m_rows.size() < m_count && m_builtBottom < bottom)
        buildNext();
    if (m_rows.size() != before)
        m_content->resize(viewport()->width(), m_builtBottom);
}

void LibraryListView::buildNext()
{
    // The group and place of the next row.
    qsizetype flat = m_rows.size();
    qsizetype g = 0;
    while (flat >= m_groups[g].files.size()) {
        flat -= m_groups[g].files.size();
        ++g;
    }
    const LibraryFile& file = m_groups[g].files[flat];
    int y = m_builtBottom;
    if (flat == 0) {
        m_sections.append({y, y + headerHeight(), y + headerHeight()});
        y += headerHeight();
    }
    LibraryFileRow* row = m_factory(file, m_content);
    const int width = std::max(100, viewport()->width() - 2 * kListMargin);
    const int height = row->heightForWidth(width);
    row->setGeometry(kListMargin, y, width, height);
    row->show();
    m_rows.append(row);
    y += height;
    m_sections.last().bodyBottom = y;
    if (flat == m_groups[g].files.size() - 1)
        y += kSectionGap;
    m_builtBottom = y;
}

void LibraryListView::relayout()
{
    const int width = std::max(100, viewport()->width() - 2 * kListMargin);
    int y = kTopPadding;
    qsizetype made = 0;
    for (qsizetype g = 0; g < m_groups.size() && made < m_rows.size(); ++g) {
        Section& section = m_sections[g];
        section.headerTop = y;
        y += headerHeight();
        section.bodyTop = y;
        for (qsizetype i = 0; i < m_groups[g].files.size() && made < m_rows.size(); ++i) {
            LibraryFileRow* row = m_rows[made++];
            const int height = row->heightForWidth(width);
            row->setGeometry(kListMargin, y, width, height);
            y += height;
            section.bodyBottom = y;
            if (i == m_groups[g].files.size() - 1)
                y += kSectionGap;
        }
    }
    m_builtBottom = y;
    m_content->resize(viewport()->width(), m_builtBottom);
    m_content->update();
}

void LibraryListView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
    buildUntil(verticalScrollBar()->value() + 2 * viewport()->height());
    m_pinned->setFixedWidth(viewport()->width());
    updatePinned();
}

LibraryFileRow* LibraryListView::row(const QUuid& id)
{
    for (LibraryFileRow* r : std::as_const(m_rows))
        if (r->file().id == id)
            return r;
    while (m_rows.size() < m_count) {
        buildNext();
        if (m_rows.last()->file().id == id) {
            m_content->resize(viewport()->width(), m_builtBottom);
            return m_rows.last();
        }
    }
    m_content->resize(viewport()->width(), m_builtBottom);
    return nullptr;
}

void LibraryListView::updatePinned()
{
    const int top = verticalScrollBar()->value();
    qsizetype current = -1;
    for (qsizetype s = 0; s < m_sections.size(); ++s)
        if (m_sections[s].headerTop < top)
            current = s;
    if (current < 0 || m_sections[current].bodyBottom < top) {
        m_pinned->hide();
        return;
    }
    m_pinned->setText(m_groups[current].label);
    m_pinned->setFixedWidth(viewport()->width());
    m_pinned->adjustSize();
    m_pinned->move(0, 0);
    m_pinned->show();
    m_pinned->raise();
}

QString LibraryListView::pinnedLabel() const
{
    return m_pinned->isHidden() ? QString() : m_pinned->text();
}

#include "moc_LibraryListView.cpp"
