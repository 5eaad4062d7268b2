#include "UI/MainWindow/Projects/ProjectsView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Projects/ProjectEditorSheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kMinColumnWidth = 280;
constexpr int kSpacing = 16;
constexpr int kMargin = 24;
}

// ---- a project's card ------------------------------------------------------------------------------

ProjectCard::ProjectCard(const Project& project, std::function<void()> onSelect, std::function<void()> onDelete, QWidget* parent)
    : ChoiceCard(parent), m_project(project)
{
    setObjectName(QStringLiteral("projectCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(ListScreen::gradientSymbolLabel(QStringLiteral("folder.fill"), 24, this), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = ScreenWidgets::elided(QString(), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    names->addWidget(m_name);
    m_date = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this);
    m_date->setWordWrap(false);
    names->addWidget(m_date);
    header->addLayout(names, 1);
    m_delete = new SymbolToolButton(QStringLiteral("trash"), Theme::themeError(), 14, QStringLiteral("Delete Project"), this);
    connect(m_delete, &QToolButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    header->addWidget(m_delete, 0, Qt::AlignVCenter);
    v->addLayout(header);
    m_description = new LineClampLabel(QString(), 2, this);
    m_description->setFont(Theme::font(12, QFont::Medium));
    QPalette pal = m_description->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextTertiary());
    m_description->setPalette(pal);
    v->addWidget(m_description);
    m_count = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this);
    m_count->setWordWrap(false);
    v->addWidget(m_count);
    connect(this, &QAbstractButton::clicked, this, [onSelect] {
        if (onSelect)
            onSelect();
    });
    setAccessibleName(QStringLiteral("Edit project ") + project.name);
    refresh();
}

void ProjectCard::setProject(const Project& project)
{
    m_project = project;
    refresh();
}

QString ProjectCard::countText(const Project& p)
{
    const qsizetype total = p.linkedLibraryItems.size() + p.linkedMeetings.size() + p.linkedSubtitles.size() + p.linkedVoices.size();
    if (total == 0)
        return QStringLiteral("No items yet");
    return total == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(total);
}

QString ProjectCard::dateText(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    return QStringLiteral("%1 at %2").arg(locale.toString(local.date(), QStringLiteral("MMM d, yyyy")), ListScreen::shortTime(local.time(), locale));
}

QString ProjectCard::countLabel() const { return m_count->text(); }
QString ProjectCard::dateLabel() const { return m_date->text(); }
bool ProjectCard::showsDescription() const { return !m_description->isHidden(); }

void ProjectCard::refresh()
{
    m_name->setFullText(m_project.name);
    m_date->setText(dateText(m_project.createdAt));
    m_description->setFullText(m_project.description);
    m_description->setVisible(!m_project.description.isEmpty());
    const QString count = countText(m_project);
    m_count->setText(count);
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, count == QLatin1String("No items yet") ? Theme::themeTextTertiary() : Theme::themeTextSecondary());
    m_count->setPalette(pal);
    setLook(m_hovered ? Theme::themeAccentSubtle() : Theme::themeSurface(), Theme::themeBorder(), 1, 16);
}

void ProjectCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    refresh();
}

void ProjectCard::enterEvent(QEnterEvent* event)
{
    ChoiceCard::enterEvent(event);
    setHovered(true);
}

void ProjectCard::leaveEvent(QEvent* event)
{
    ChoiceCard::leaveEvent(event);
    setHovered(false);
}

// ---- the tab --------------------------------------------------------------------------------------

ProjectsView::ProjectsView(ProjectManager* projects, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_store(projects ? *projects : ProjectManager::shared()), m_now(std::move(now))
{
    setObjectName(QStringLiteral("projectsView"));
    ListScreen::fillWithBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kMargin, 0, 0);
    column->setSpacing(24);

    m_new = new StyledButton(QStringLiteral("New Project"), PrimaryButtonStyle{}, this);
    m_new->setIcon(Icons::symbol(QStringLiteral("plus"), Qt::white));
    m_new->setIconSize(QSize(14, 14));
    connect(m_new, &QPushButton::clicked, this, &ProjectsView::showNewProject);
    auto* header = ListScreen::titleRow(QStringLiteral("Projects"), {m_new}, this);
    header->setContentsMargins(kMargin, 0, kMargin, 0);
    column->addWidget(header);

    m_content = new QStackedWidget(this);
    // The empty state.
    auto* emptyHost = new QWidget(m_content);
    auto* ev = new QVBoxLayout(emptyHost);
    ev->addStretch();
    auto* empty = new EmptyStateView(QStringLiteral("folder.fill"), 60, QStringLiteral("Organize Your Work"),
                                     QStringLiteral("Create projects to organize your transcripts, meetings, and subtitles"), emptyHost);
    m_createFirst = new StyledButton(QStringLiteral("Create First Project"), PrimaryButtonStyle{}, empty);
    m_createFirst->setIcon(Icons::symbol(QStringLiteral("plus.circle.fill"), Qt::white));
    m_createFirst->setIconSize(QSize(14, 14));
    connect(m_createFirst, &QPushButton::clicked, this, &ProjectsView::showNewProject);
    empty->column()->addSpacing(16);
    empty->column()->addWidget(m_createFirst, 0, Qt::AlignHCenter);
    ev->addWidget(empty);
    ev->addStretch();
    m_content->addWidget(emptyHost);
    // The grid.
    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridHost = new QWidget(scroll);
    auto* gv = new QVBoxLayout(m_gridHost);
    gv->setContentsMargins(kMargin, 0, kMargin, kMargin);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(kSpacing);
    gv->addLayout(m_grid);
    gv->addStretch();
    scroll->setWidget(m_gridHost);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    connect(&m_store, &ProjectManager::projectsChanged, this, &ProjectsView::sync);
    sync();
}

QList<ProjectCard*> ProjectsView::cards() const
{
    QList<ProjectCard*> out;
    for (const Project& p : m_store.projects())
        if (ProjectCard* c = m_cards.value(p.id); c && !out.contains(c))
            out.append(c);
    return out;
}

bool ProjectsView::showsEmptyState() const { return m_content->currentIndex() == 0; }

void ProjectsView::sync()
{
    // One card per project id (a project read from two files shows twice in the store's list).
    QHash<QUuid, Project> current;
    for (const Project& p : m_store.projects())
        if (!current.contains(p.id))
            current.insert(p.id, p);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!current.contains(it.key())) {
            m_grid->removeWidget(it.value());
            it.value()->deleteLater();
            it.value()->hide();
            it = m_cards.erase(it);
        } else {
            it.value()->setProject(current.value(it.key()));
            ++it;
        }
    }
    for (const Project& p : m_store.projects()) {
        if (m_cards.contains(p.id))
            continue;
        const QUuid id = p.id;
        auto* card = new ProjectCard(
            p,
            [this, id] {
                if (ProjectCard* c = m_cards.value(id))
                    showEditor(c->project());
            },
            [this, id] {
                if (ProjectCard* c = m_cards.value(id))
                    m_store.deleteProject(c->project());
            },
            m_gridHost);
        m_cards.insert(id, card);
    }
    m_content->setCurrentIndex(m_cards.isEmpty() ? 0 : 1);
    m_columns = 0; // placed again
    layoutGrid();
}

void ProjectsView::layoutGrid()
{
    const int available = std::max(0, width() - 2 * kMargin);
    const int columns = std::max(1, (available + kSpacing) / (kMinColumnWidth + kSpacing));
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (ProjectCard* c : m_cards)
        m_grid->removeWidget(c);
    int index = 0;
    for (ProjectCard* c : cards()) {
        m_grid->addWidget(c, index / columns, index % columns, Qt::AlignTop);
        c->show();
        ++index;
    }
    for (int i = 0; i < m_grid->columnCount(); ++i)
        m_grid->setColumnStretch(i, i < columns ? 1 : 0);
}

void ProjectsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutGrid();
}

void ProjectsView::present(ProjectEditorSheet* sheet)
{
    if (m_editor)
        m_editor->close();
    m_editor = sheet;
    ListScreen::presentSheet(sheet);
}

void ProjectsView::showNewProject()
{
    present(new ProjectEditorSheet(std::nullopt, [this](const Project& p) { m_store.saveProject(p); }, m_now, window()));
}

void ProjectsView::showEditor(const Project& project)
{
    present(new ProjectEditorSheet(project, [this](const Project& p) { m_store.saveProject(p); }, m_now, window()));
}

ProjectEditorSheet* ProjectsView::editor() const { return m_editor; }

#include "moc_ProjectsView.cpp"
