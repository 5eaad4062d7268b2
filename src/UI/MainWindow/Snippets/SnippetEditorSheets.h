#pragma once
// The two sheets of the Snippets tab: `AddSnippetSheet` makes a snippet, `EditSnippetSheet`
// changes one. Both have a title, a dot phrase (typed without its dot, which stands in front of
// the field; dots and spaces typed are removed and letters lower-cased as one types), a voice
// trigger, the content and a preview. Save builds the snippet through the normalising
// `Snippet::make` and hands it to `onSave`; the edit sheet keeps the id and the switch, and
// enables Save only once something differs from the stored snippet.

#include "TextProcessing/Snippet.h"
#include "UI/Kit/ListScreenWidgets.h"

#include <functional>
#include <optional>

class LineClampLabel;
class QPlainTextEdit;

class SnippetEditorSheet : public EditorSheet {
    Q_OBJECT
public:
    /// The live filter of the dot-phrase field: every "." and every space removed, then lower
    /// case (tabs stay).
    static QString filterDotPhrase(const QString& text);
    /// Title and content, trimmed of spaces and tabs (not line breaks), are both non-empty.
    static bool isValid(const QString& title, const QString& content);
    /// Whether the fields as typed differ from `snippet` (the dot phrase compared with its dot;
    /// an empty field and an empty stored phrase are the same).
    static bool hasChanges(const Snippet& snippet, const QString& title, const QString& dotPhrase, const QString& voiceTrigger,
                           const QString& content);
    /// The preview shows while the content and a dot phrase or a voice trigger are non-empty.
    static bool showsPreview(const QString& dotPhrase, const QString& voiceTrigger, const QString& content);
    /// What the edit sheet puts in the dot-phrase field: the stored phrase without one leading ".".
    static QString fieldDotPhrase(const QString& stored);

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* dotPhraseField() const { return m_dotPhrase; }
    QLineEdit* voiceTriggerField() const { return m_voiceTrigger; }
    QPlainTextEdit* contentField() const { return m_content; }
    QWidget* preview() const { return m_preview; }
    QWidget* tip() const { return m_tip; }

protected:
    /// `original` none: the add sheet (with the tip).
    SnippetEditorSheet(const QString& title, const std::optional<Snippet>& original, std::function<void(const Snippet&)> onSave,
                       QWidget* parent);

private:
    void update();

    std::optional<Snippet> m_original;
    std::function<void(const Snippet&)> m_onSave;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_dotPhrase = nullptr;
    QLineEdit* m_voiceTrigger = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QWidget* m_tip = nullptr;
    QWidget* m_preview = nullptr;
    QLabel* m_previewDot = nullptr;
    QLabel* m_previewTrigger = nullptr;
    LineClampLabel* m_previewContent = nullptr;
};

class AddSnippetSheet : public SnippetEditorSheet {
    Q_OBJECT
public:
    explicit AddSnippetSheet(std::function<void(const Snippet&)> onSave, QWidget* parent = nullptr);
};

class EditSnippetSheet : public SnippetEditorSheet {
    Q_OBJECT
public:
    EditSnippetSheet(const Snippet& snippet, std::function<void(const Snippet&)> onSave, QWidget* parent = nullptr);
};
