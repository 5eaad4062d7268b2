#pragma once
// The classic canvas as one linear document: the top-level sections by their height on the
// canvas, each with its children by sortOrder (nested sections indented, with smaller titles),
// then the free blocks. A double click renames a section (Return commits) or edits a block's
// text; the text reaches the canvas as it is typed and is saved when the editing ends (Ctrl+Return,
// Escape, or another block). "Export Markdown" runs the editor's export.
//
// The document makes widgets for its first items only (a page of sections and blocks at a time;
// "Show more" at its end adds the next page), so a long imported document costs what it shows.

#include "Canvas/CanvasViewModel.h"
#include "UI/Canvas/CanvasHoverBlock.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QScrollArea;

class DocumentProjectionView : public QWidget {
    Q_OBJECT
public:
    DocumentProjectionView(CanvasViewModel& vm, std::function<void()> onSave, std::function<void()> onExportMarkdown, QWidget* parent = nullptr);

    const std::optional<QString>& editingID() const { return m_editingID; }
    void setEditingID(const std::optional<QString>& id);
    /// What the document shows, in order: "<depth>:<title>" for a section, "-:<text>" for a block.
    QStringList outline() const;
    QWidget* itemFor(const QString& id) const;
    /// The button that shows the next page of the document (hidden while all of it is shown).
    QAbstractButton* moreButton() const { return m_more; }
    /// How many sections and blocks are shown before "Show more" is pressed, and how many more it adds.
    static constexpr int kItemPage = 100;

signals:
    void editingIDChanged();

private:
    void rebuild();
    QString signature() const;
    void addSection(QVBoxLayout* into, const TranscriptionDynamicCanvas::CanvasNode& shell, int depth, QSet<QString>& shown);
    void addBlock(QVBoxLayout* into, const TranscriptionDynamicCanvas::CanvasNode& block);

    CanvasViewModel& m_vm;
    std::function<void()> m_onSave;
    std::optional<QString> m_editingID;
    std::optional<QString> m_editStartContent;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QString m_signature;
    QStringList m_outline;
    QHash<QString, QWidget*> m_items;
    QAbstractButton* m_more = nullptr;
    int m_itemLimit = kItemPage;
    int m_built = 0;  ///< sections and blocks given a widget in this build
    int m_hidden = 0; ///< blocks past the limit, not shown
};

/// A section: its title (editable) and its children, indented.
class ShellSection : public QWidget {
    Q_OBJECT
public:
    ShellSection(CanvasViewModel& vm, const TranscriptionDynamicCanvas::CanvasNode& shell, int depth, std::function<void()> onSave, QWidget* parent);
    int depth() const { return m_depth; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* titleEditor() const { return m_editor; }
    QVBoxLayout* childColumn() const { return m_children; }
    void beginTitleEdit();
    void commitTitle();
    static QFont titleFont(int depth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CanvasViewModel& m_vm;
    TranscriptionDynamicCanvas::CanvasNode m_shell;
    int m_depth;
    std::function<void()> m_onSave;
    QLabel* m_title = nullptr;
    QLineEdit* m_editor = nullptr;
    QVBoxLayout* m_children = nullptr;
};

/// A block as a paragraph; a text editor while it is the document's edited block.
class DocBlockView : public CanvasHoverBlock {
    Q_OBJECT
public:
    DocBlockView(DocumentProjectionView& document, CanvasViewModel& vm, const TranscriptionDynamicCanvas::CanvasNode& block, QWidget* parent);
    QString id() const { return m_block.id; }
    bool isEditing() const;

protected:
    void openEditor() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    DocumentProjectionView& m_document;
    CanvasViewModel& m_vm;
    TranscriptionDynamicCanvas::CanvasNode m_block;
};
