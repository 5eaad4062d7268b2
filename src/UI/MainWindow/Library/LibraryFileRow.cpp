#include "UI/MainWindow/Library/LibraryFileRow.h"

#include "Base/AppStateTypes.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/AccessibleButtons.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ProjectManager.h"

#include <QApplication>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
constexpr int kVertical = 12;
constexpr int kBadgeHeight = 15;

QFont titleFont() { return Theme::font(14, QFont::Normal); }
QFont timeFont() { return Theme::font(13, QFont::Normal); }
QFont badgeFont() { return Theme::font(9, QFont::DemiBold); }
QFont durationFont() { return Theme::font(11, QFont::Normal); }

/// Everything a listed folder holds, at any depth.
int itemsBelow(const QString& path)
{
    int count = 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

/// A badge: accent text at 9 points on the accent at 12 %, in a capsule; returns its width.
int paintBadge(QPainter& p, const QString& text, QPoint at)
{
    const QFont font = badgeFont();
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(text) + 10;
    const QRectF box(at.x(), at.y(), width, kBadgeHeight);
    const QColor accent = Color::accent();
    QPainterPath shape;
    shape.addRoundedRect(box, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    p.fillPath(shape, ScreenWidgets::withAlpha(accent, 0.12));
    p.setPen(accent);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
    return width;
}
}

LibraryFileRow::LibraryFileRow(const LibraryFile& file, const QString& title, bool hasPreview, ProjectManager& projects, Actions actions,
                               QWidget* parent)
    : QWidget(parent), m_file(file), m_title(title), m_hasPreview(hasPreview), m_projects(projects), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("libraryFileRow"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Open ") + m_title);
    // Pressed over the accessibility bus, the row opens its item as a click does.
    AccessibleButtons::setPress(this, [this] {
        if (m_actions.onOpen)
            m_actions.onOpen();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

std::optional<QString> LibraryFileRow::badge() const
{
    if (m_file.isMeeting())
        return QStringLiteral("MEETING");
    if (m_file.isSubtitleProject())
        return QStringLiteral("SUBTITLE PROJECT");
    if (m_file.isNoteRecording())
        return QStringLiteral("NOTE RECORDING");
    if (!m_hasPreview)
        return m_file.extension().toUpper();
    return std::nullopt;
}

QString LibraryFileRow::timeText() const
{
    return ListScreen::shortTime(m_file.modifiedDate.toLocalTime().time());
}

QStringList LibraryFileRow::titleLines(const QString& title, const QFont& font, int width)
{
    return ListScreen::wrappedLines(title, font, width, 3);
}

int LibraryFileRow::textWidth(int width) const
{
    return std::max(40, width - kTextStart - kLeading - kButtonsWidth);
}

int LibraryFileRow::heightForWidth(int width) const
{
    const QFontMetrics title(titleFont());
    const int lines = int(titleLines(m_title, titleFont(), textWidth(width)).size());
    int content = lines * title.lineSpacing();
    if (badge())
        content += 4 + kBadgeHeight;
    const int time = 2 + QFontMetrics(timeFont()).height();
    return kVertical + std::max(content, time) + kVertical + 1; // the divider below
}

void LibraryFileRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int lineBottom = height() - 1;
    if (m_hovered)
        p.fillRect(QRect(0, 0, width(), height()), Theme::themeAccentSubtle());

    p.setFont(timeFont());
    p.setPen(Theme::themeTextTertiary());
    p.drawText(QRect(kLeading, kVertical + 2, kTimeWidth, QFontMetrics(timeFont()).height()), Qt::AlignLeft | Qt::AlignTop, timeText());

    p.fillRect(QRectF(kLeading + kTimeWidth, kVertical + 4, 1, lineBottom - 2 * kVertical - 8),
               ScreenWidgets::withAlpha(Theme::themeBorder(), 0.5));

    const QFontMetrics title(titleFont());
    p.setFont(titleFont());
    p.setPen(Theme::themeTextPrimary());
    int y = kVertical;
    const int w = textWidth(width());
    for (const QString& line : titleLines(m_title, titleFont(), w)) {
        p.drawText(QRect(kTextStart, y, w, title.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += title.lineSpacing();
    }
    if (const auto text = badge()) {
        y += 4;
        const int badgeWidth = paintBadge(p, *text, QPoint(kTextStart, y));
        if (m_file.isStoredItem()) {
            if (const auto duration = m_file.durationText()) {
                p.setFont(durationFont());
                p.setPen(Theme::themeTextTertiary());
                p.drawText(QRect(kTextStart + badgeWidth + 6, y, w, kBadgeHeight), Qt::AlignLeft | Qt::AlignVCenter, *duration);
            }
        }
    }
    // The divider shows only while the pointer is elsewhere, beginning below the rule.
    if (!m_hovered)
        p.fillRect(QRect(kLeading + kTimeWidth, lineBottom, width() - kLeading - kTimeWidth, 1), ScreenWidgets::withAlpha(Theme::themeBorder(), 0.3));
}

void LibraryFileRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (hovered && !m_buttonBar)
        makeButtons();
    if (m_buttonBar)
        m_buttonBar->setVisible(hovered);
    update();
}

void LibraryFileRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void LibraryFileRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A menu or the confirmation opened from the row keeps it highlighted until it closes.
    if (m_confirm)
        return;
    setHovered(false);
}

void LibraryFileRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onOpen)
        m_actions.onOpen();
    QWidget::mouseReleaseEvent(event);
}

void LibraryFileRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void LibraryFileRow::makeButtons()
{
    m_buttonBar = new QWidget(this);
    auto* h = new QHBoxLayout(m_buttonBar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const bool textual = m_file.hasText();
    if (textual && !m_file.isMeeting()) {
        auto* copy = new SymbolToolButton(QStringLiteral("doc.on.doc"), Theme::themeTextTertiary(), 12, QStringLiteral("Copy"), m_buttonBar);
        copy->setFixedSize(28, 28);
        connect(copy, &QToolButton::clicked, this, [this] {
            if (m_actions.onCopy)
                m_actions.onCopy();
        });
        h->addWidget(copy);
    }
    if (textual && m_actions.onReadAloud) {
        auto* read = new SymbolToolButton(QStringLiteral("play.fill"), Color::accent(), 11, QStringLiteral("Read Aloud"), m_buttonBar);
        read->setFixedSize(28, 28);
        connect(read, &QToolButton::clicked, this, [this] { m_actions.onReadAloud(); });
        h->addWidget(read);
    }
    auto* more = new SymbolToolButton(QStringLiteral("ellipsis"), Theme::themeTextTertiary(), 12, QStringLiteral("More"), m_buttonBar);
    more->setFixedSize(28, 28);
    connect(more, &QToolButton::clicked, this, [this, more] {
        const auto menu = makeMenu();
        QPointer<LibraryFileRow> alive(this);
        menu->exec(more->mapToGlobal(QPoint(0, more->height())));
        if (alive && !underMouse())
            setHovered(false);
    });
    h->addWidget(more);
    m_buttonBar->adjustSize();
    placeButtons();
}

void LibraryFileRow::placeButtons()
{
    if (!m_buttonBar)
        return;
    const QSize size = m_buttonBar->sizeHint();
    m_buttonBar->setGeometry(width() - kLeading - size.width(), kVertical - 4, size.width(), size.height());
}

QList<SymbolToolButton*> LibraryFileRow::buttons() const
{
    return m_buttonBar ? m_buttonBar->findChildren<SymbolToolButton*>() : QList<SymbolToolButton*>();
}

std::unique_ptr<QMenu> LibraryFileRow::makeMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const QColor ink = Theme::themeTextSecondary();
    const auto [openIcon, openText] = m_file.isMeeting()          ? std::pair{QStringLiteral("person.3"), QStringLiteral("Open Meeting")}
                                    : m_file.isSubtitleProject() ? std::pair{AppTabs::icon(AppTab::subtitles), QStringLiteral("Open in Subtitles")}
                                    : m_file.isNoteRecording()   ? std::pair{AppTabs::icon(AppTab::notes), QStringLiteral("Open Note")}
                                                                 : std::pair{QStringLiteral("doc.text"), QStringLiteral("Open in Editor")};
    QAction* open = menu->addAction(Icons::symbol(openIcon, ink), openText);
    connect(open, &QAction::triggered, this, [this] {
        if (m_actions.onOpen)
            m_actions.onOpen();
    });
    if (!m_file.isStoredItem()) {
        QAction* reveal = menu->addAction(Icons::symbol(QStringLiteral("folder"), ink), QStringLiteral("Show in File Manager"));
        connect(reveal, &QAction::triggered, this, [this] {
            if (m_actions.onShowInFinder)
                m_actions.onShowInFinder();
        });
    }
    if (!m_projects.projects().isEmpty()) {
        QMenu* add = menu->addMenu(Icons::symbol(QStringLiteral("folder.badge.plus"), ink), QStringLiteral("Add to Project"));
        for (const Project& project : m_projects.projects()) {
            QAction* entry = add->addAction(project.name);
            const bool linked = project.linkedLibraryItems.contains(m_file.id);
            entry->setCheckable(true);
            entry->setChecked(linked);
            // The state shown when the menu opened decides, as the checkmark said.
            connect(entry, &QAction::triggered, this, [this, projectId = project.id, linked] {
                if (linked)
                    m_projects.unlinkLibraryItem(m_file.id, projectId);
                else
                    m_projects.linkLibraryItem(m_file.id, projectId);
            });
        }
    }
    // A subtitle project and a note are deleted in their own tabs, which know what goes with them.
    if (m_file.isSubtitleProject() || m_file.isNoteRecording())
        return menu;
    menu->addSeparator();
    QAction* remove = menu->addAction(Icons::symbol(QStringLiteral("trash"), Theme::themeError()), QStringLiteral("Delete"));
    connect(remove, &QAction::triggered, this, &LibraryFileRow::askToDelete, Qt::QueuedConnection);
    return menu;
}

std::pair<QString, QString> LibraryFileRow::deleteTexts() const
{
    if (m_file.isMeeting())
        return {QStringLiteral("Delete Meeting?"),
                QStringLiteral("Are you sure you want to delete this meeting? This will remove all transcripts and summaries.")};
    if (m_file.isFolder) {
        const int count = itemsBelow(m_file.path());
        const QString holds = count == 0 ? QStringLiteral("This folder is empty.")
                            : count == 1 ? QStringLiteral("This folder holds 1 item, which will be deleted with it.")
                                         : QStringLiteral("This folder holds %1 items, which will be deleted with it.").arg(count);
        return {QStringLiteral("Delete Folder?"), holds + QStringLiteral(" Are you sure you want to delete this folder?")};
    }
    return {QStringLiteral("Delete File?"), QStringLiteral("Are you sure you want to delete this file?")};
}

QMessageBox* LibraryFileRow::deleteConfirmation() const { return m_confirm; }

void LibraryFileRow::askToDelete()
{
    if (m_confirm)
        return;
    const auto [title, message] = deleteTexts();
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QMessageBox::Cancel);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->button(QMessageBox::Cancel)));
    m_confirm = box;
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        if (!underMouse())
            setHovered(false);
        // The row may go with the item: the call comes last.
        if (confirmed && m_actions.onDelete)
            QMetaObject::invokeMethod(qApp, [onDelete = m_actions.onDelete] { onDelete(); }, Qt::QueuedConnection);
    });
    box->open();
}

#include "moc_LibraryFileRow.cpp"
