#pragma once
// The Projects tab: the user's projects as cards in a grid of as many 280-point columns as fit,
// each with its name, creation time, description and how many items are linked to it. "New
// Project" opens the editor for a new project, a card opens it for that project, the card's
// trash button deletes the project at once. The grid follows the project store, whoever
// changed it (the Library, meetings and subtitles rows link items to projects).

#include "UI/Kit/Project.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class LineClampLabel;
class ProjectEditorSheet;
class ProjectManager;
class QGridLayout;
class QLabel;
class QStackedWidget;
class StyledButton;
class SymbolToolButton;

class ProjectCard : public ChoiceCard {
    Q_OBJECT
public:
    ProjectCard(const Project& project, std::function<void()> onSelect, std::function<void()> onDelete, QWidget* parent = nullptr);
    const Project& project() const { return m_project; }
    void setProject(const Project& project);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    SymbolToolButton* deleteButton() const { return m_delete; }
    /// "No items yet", "1 item" or "<n> items": all four link lists together.
    static QString countText(const Project& project);
    /// The creation time as the card shows it ("Jan 5, 2026 at 3:04 PM").
    static QString dateText(const QDateTime& date);
    QString countLabel() const;
    QString dateLabel() const;
    /// Whether the description row shows (an empty description has none).
    bool showsDescription() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    Project m_project;
    bool m_hovered = false;
    ElidedLabel* m_name = nullptr;
    QLabel* m_date = nullptr;
    LineClampLabel* m_description = nullptr;
    QLabel* m_count = nullptr;
    SymbolToolButton* m_delete = nullptr;
};

class ProjectsView : public QWidget {
    Q_OBJECT
public:
    /// `projects` default the shared store; `now` default the current time.
    explicit ProjectsView(ProjectManager* projects = nullptr, std::function<QDateTime()> now = {}, QWidget* parent = nullptr);

    QList<ProjectCard*> cards() const;
    ProjectCard* card(const QUuid& id) const { return m_cards.value(id); }
    bool showsEmptyState() const;
    StyledButton* newProjectButton() const { return m_new; }
    StyledButton* createFirstButton() const { return m_createFirst; }
    int columnCount() const { return m_columns; }
    /// The editor sheet shown now (new or edit), or null.
    ProjectEditorSheet* editor() const;

    void showNewProject();
    void showEditor(const Project& project);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void layoutGrid();
    void present(ProjectEditorSheet* sheet);

    ProjectManager& m_store;
    std::function<QDateTime()> m_now;
    StyledButton* m_new = nullptr;
    StyledButton* m_createFirst = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QHash<QUuid, ProjectCard*> m_cards;
    int m_columns = 0;
    QPointer<ProjectEditorSheet> m_editor;
};
