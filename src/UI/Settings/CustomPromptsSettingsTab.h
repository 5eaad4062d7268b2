#pragma once
// The Summary Prompts tab: the built-in summary presets, a form that saves a custom summary
// prompt into the record store, and four suggestions that fill the form. The form is cleared
// only once the prompt is stored; a failed save keeps it and says why.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class QPlainTextEdit;
class QPushButton;

class CustomPromptsSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    struct Suggestion {
        QString name;
        QString icon;
        QString prompt;
    };
    static const QList<Suggestion>& suggestions();

    explicit CustomPromptsSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);

    QString newPromptIcon() const { return m_icon; }
    void applySuggestion(const Suggestion& suggestion);
    void savePrompt();
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* textField() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* status() const { return m_status; }

private:
    void updateSave();

    SettingsContext m_context;
    QString m_icon = QStringLiteral("text.badge.star");
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_status = nullptr;
};
