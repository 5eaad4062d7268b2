#pragma once
// An approved message draft, prefilled for the user to finish, copy and send from the app of
// their choice. Linux has no common message composer; nothing is sent from here.

#include <QWidget>

class QPlainTextEdit;

class MessageDraftWindow : public QWidget {
    Q_OBJECT
public:
    explicit MessageDraftWindow(const QString& text, QWidget* parent = nullptr);
    QString draftText() const;
    /// Puts the draft on the clipboard.
    void copyDraft();

private:
    QPlainTextEdit* m_editor;
};
