#pragma once
// The cards the canvas surface places: a shell (a titled card whose child blocks are rows of
// text, edited in place, with an add button) and a free block (a card of text edited in place,
// or a typed block's rich content). Cards keep their size in points at any zoom; a drag moves
// the node by the distance in canvas points (the drag divided by the zoom) and saves; a click
// selects the node alone, Ctrl+click adds it to the selection (or takes it out), and with the
// arrow tool a click picks the node an arrow starts or ends at.
//
// A shell makes rows for its first child blocks only (a page at a time, "Show more" adds the
// next page) and for the blocks added through its add button, so a section of a long imported
// document costs what it shows; a selection change repaints the card and makes no rows.

#include "Canvas/CanvasViewModel.h"
#include "UI/Canvas/CanvasHoverBlock.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QAbstractButton;
class QScrollArea;

/// The id of the one block being edited on a surface (none: no block), shared by its cards.
class CanvasEditingState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QString>& editingID() const { return m_id; }
    void setEditingID(const std::optional<QString>& id);
    bool isEditing(const QString& id) const { return m_id && *m_id == id; }

signals:
    /// The editing moved from `previous` (none: no block was edited).
    void editingChanged(const std::optional<QString>& previous);

private:
    std::optional<QString> m_id;
};

/// What the cards of a surface share.
struct CanvasNodeContext {
    CanvasViewModel* vm = nullptr;
    CanvasEditingState* editing = nullptr;
    std::function<double()> scale;
    std::function<void()> onSave;
    /// A click on a node while the arrow tool is active.
    std::function<void(const QString& id)> arrowClick;
};

/// The pointer behaviour both cards share: click, Ctrl+click, double click and a drag that
/// moves the node (recognised after 10 points).
class CanvasCard : public QFrame {
    Q_OBJECT
public:
    CanvasCard(const CanvasNodeContext& context, const TranscriptionDynamicCanvas::CanvasNode& node, QWidget* parent);
    const TranscriptionDynamicCanvas::CanvasNode& node() const { return m_node; }
    QString id() const { return m_node.id; }
    bool isSelected() const;
    bool isHovered() const { return m_hovered; }
    QPoint dragOffset() const { return m_dragOffset; }
    /// Where the surface puts the card (before the drag offset).
    void setPlacement(const QRect& rect);
    /// The node as it is now; the card follows it without losing an edit in progress.
    virtual void setNode(const TranscriptionDynamicCanvas::CanvasNode& node);

protected:
    /// Whether a click selects with the active tool (a shell only with the select tool).
    virtual bool clickSelects() const { return true; }
    virtual void doubleClicked(QPoint at) {}
    virtual void hoverChanged() {}
    /// The height the card needs at least to show its content (the stored height by default).
    virtual int neededHeight() const { return int(std::round(m_node.frame.h)); }
    void place();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    CanvasNodeContext m_context;
    TranscriptionDynamicCanvas::CanvasNode m_node;

private:
    QRect m_placement;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_hovered = false;
    QPoint m_dragOffset;
};

/// One child block of a shell: its text, or an editor while it is the edited block.
class InlineBlockView : public CanvasHoverBlock {
    Q_OBJECT
public:
    InlineBlockView(const CanvasNodeContext& context, const TranscriptionDynamicCanvas::CanvasNode& node, QWidget* parent);
    void setNode(const TranscriptionDynamicCanvas::CanvasNode& node);
    QString id() const { return m_node.id; }
    bool isEditing() const;
    QString shownText() const;

protected:
    void openEditor() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    CanvasNodeContext m_context;
    TranscriptionDynamicCanvas::CanvasNode m_node;
};

class ShellNodeView : public CanvasCard {
    Q_OBJECT
public:
    ShellNodeView(const CanvasNodeContext& context, const TranscriptionDynamicCanvas::CanvasNode& node, QWidget* parent);
    void setNode(const TranscriptionDynamicCanvas::CanvasNode& node) override;
    bool isEditingTitle() const { return m_titleEditor != nullptr; }
    QLineEdit* titleEditor() const { return m_titleEditor; }
    QString shownTitle() const;
    QAbstractButton* addButton() const { return m_add; }
    /// The button that shows the next page of child blocks (hidden while all are shown).
    QAbstractButton* moreButton() const { return m_more; }
    /// The rows of the shown child blocks, in their order.
    QList<InlineBlockView*> rows() const;
    /// How many child blocks get a row before "Show more" is pressed, and how many more it adds.
    static constexpr int kRowPage = 100;
    /// A double click on the title opens its editor; Return commits it.
    void beginTitleEdit();
    void commitTitle();

protected:
    bool clickSelects() const override;
    void doubleClicked(QPoint at) override;
    void hoverChanged() override;
    int neededHeight() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshRows();
    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_titleEditor = nullptr;
    QAbstractButton* m_add = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QAbstractButton* m_more = nullptr;
    QList<InlineBlockView*> m_rowViews;
    int m_rowLimit = kRowPage;
    /// Child blocks past the shown pages that have a row all the same (those added here).
    QSet<QString> m_pinned;
};

class BlockNodeView : public CanvasCard {
    Q_OBJECT
public:
    BlockNodeView(const CanvasNodeContext& context, const TranscriptionDynamicCanvas::CanvasNode& node, QWidget* parent);
    void setNode(const TranscriptionDynamicCanvas::CanvasNode& node) override;
    bool isEditing() const;
    QPlainTextEdit* editor() const { return m_editor; }
    /// The text shown while not editing (plain-text blocks), else empty.
    QString shownText() const;
    /// The scroll area of a typed block (null for text).
    QScrollArea* richArea() const { return m_rich; }

protected:
    void doubleClicked(QPoint at) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QVBoxLayout* m_column = nullptr;
    QLabel* m_text = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QScrollArea* m_rich = nullptr;
    QString m_richKey; ///< what the rich content was built from
};
