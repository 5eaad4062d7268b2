#pragma once
// The Snippets tab: the user's saved texts with their dot phrase and voice trigger, searched,
// added and edited through their sheets, expanded to show their whole content, switched on or
// off and deleted, all through the shared `SnippetManager`. While there are none a banner
// explains them with three examples, until it is closed for this showing.

#include "TextProcessing/Snippet.h"
#include "UI/Kit/ListScreenWidgets.h"

#include <QPointer>

class AddSnippetSheet;
class EditSnippetSheet;
class LineClampLabel;
class SnippetManager;
class ToggleSwitch;

class SnippetRow : public HoverRow {
    Q_OBJECT
public:
    SnippetRow(const Snippet& snippet, std::function<void(const Snippet&)> onUpdate, std::function<void()> onDelete, QWidget* parent = nullptr);

    const Snippet& snippet() const { return m_snippet; }
    void setSnippet(const Snippet& snippet);
    /// The title, else the voice trigger, else the dot phrase (which may be empty too).
    static QString rowTitle(const Snippet& snippet);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void showEditSheet();
    EditSnippetSheet* editSheet() const;

    ToggleSwitch* toggle() const { return m_toggle; }
    ElidedLabel* titleLabel() const { return m_title; }
    LineClampLabel* contentLabel() const { return m_content; }
    Capsule* dotPhraseChip() const { return m_dotChip; }
    Capsule* voiceTriggerChip() const { return m_triggerChip; }
    SymbolToolButton* expandButton() const { return m_expand; }
    SymbolToolButton* editButton() const { return m_edit; }
    SymbolToolButton* deleteButton() const { return m_delete; }

private:
    void refresh() override;

    Snippet m_snippet;
    std::function<void(const Snippet&)> m_onUpdate;
    bool m_expanded = false;
    ToggleSwitch* m_toggle = nullptr;
    ElidedLabel* m_title = nullptr;
    Capsule* m_dotChip = nullptr;
    Capsule* m_triggerChip = nullptr;
    LineClampLabel* m_content = nullptr;
    SymbolToolButton* m_expand = nullptr;
    SymbolToolButton* m_edit = nullptr;
    SymbolToolButton* m_delete = nullptr;
    QPointer<EditSnippetSheet> m_sheet;
};

class SnippetsView : public RecordListScreen {
    Q_OBJECT
public:
    /// `manager` default the shared store.
    explicit SnippetsView(SnippetManager* manager = nullptr, QWidget* parent = nullptr);

    /// The snippets whose title, voice trigger, dot phrase or content contains `searchText`
    /// (ignoring case; used as typed), in store order; all of them for an empty text.
    static QList<Snippet> filteredSnippets(const QList<Snippet>& snippets, const QString& searchText);

    SnippetRow* row(const QUuid& id) const { return qobject_cast<SnippetRow*>(rowWidget(id)); }
    QList<SnippetRow*> rows() const;
    void showAddSheet();
    AddSnippetSheet* addSheet() const;

private:
    void refresh() override;

    SnippetManager& m_manager;
    QPointer<AddSnippetSheet> m_sheet;
};
