#pragma once
// The sheet that offers a drafted "About You" text: the current text (when there is one), the
// suggestion in an editor, Cancel and Accept. It stores nothing: the callbacks decide.

#include <QDialog>
#include <functional>

class QPlainTextEdit;

class ContextSuggestionSheet : public QDialog {
    Q_OBJECT
public:
    ContextSuggestionSheet(const QString& currentContext, const QString& suggestedContext, std::function<void(const QString&)> onAccept,
                           std::function<void()> onDismiss, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return m_edited; }

private:
    QPlainTextEdit* m_edited = nullptr;
};
