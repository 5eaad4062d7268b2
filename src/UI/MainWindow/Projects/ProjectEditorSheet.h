#pragma once
// The sheet that names a project and describes it, for a new project or an existing one. It
// edits a private copy; Save stamps `updatedAt`, hands the copy to `onSave` and closes, Cancel
// only closes. The name must not be empty (it is saved as typed, spaces included); the links
// pass through unchanged.

#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/Project.h"

#include <functional>
#include <optional>

class QPlainTextEdit;

class ProjectEditorSheet : public EditorSheet {
    Q_OBJECT
public:
    /// `project` none: a new project (fresh id, created and updated now, no links).
    ProjectEditorSheet(const std::optional<Project>& project, std::function<void(const Project&)> onSave,
                       std::function<QDateTime()> now = {}, QWidget* parent = nullptr);

    bool isNewProject() const { return m_isNew; }
    /// The working copy as typed so far.
    const Project& project() const { return m_project; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }

private:
    void save();
    void fitDescription();
    int descriptionHeight(int lines) const;

    Project m_project;
    bool m_isNew;
    std::function<void(const Project&)> m_onSave;
    std::function<QDateTime()> m_now;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
};
