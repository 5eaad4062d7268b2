#pragma once
// The Tags tab: the user's tags (a list in the settings, "transcriptionTags"), added from a
// field and removed from the list, and a pointer to automatic tagging.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class QPushButton;

class TagsSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    explicit TagsSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);

    /// The stored list after adding `name`: trimmed; blank or already there (ignoring case)
    /// leaves the list as it is.
    static QStringList withTag(QStringList tags, const QString& name);
    /// What the tab says about tagging by content (also why the Transcriptions tab's switch is off).
    static QString autoTaggingCaption();
    void addTag();
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }

private:
    void rebuildList();
    SettingsStore& m_store;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QVBoxLayout* m_list = nullptr;
};
