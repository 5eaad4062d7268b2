#pragma once
// The sheet that edits a category's prompt in place: every change is written through `write`
// at once; "Reset to Default" writes the default text; the count is of user-perceived
// characters.

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;

class PromptEditorView : public QDialog {
    Q_OBJECT
public:
    PromptEditorView(const QString& title, QString prompt, QString defaultPrompt, std::function<void(const QString&)> write,
                     QWidget* parent = nullptr);
    /// The number of grapheme clusters of `text`.
    static int characterCount(const QString& text);
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* count() const { return m_count; }
    void resetToDefault();

private:
    QString m_default;
    std::function<void(const QString&)> m_write;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_count = nullptr;
};
