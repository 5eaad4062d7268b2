#pragma once
// The working state of one open classic canvas: its nodes (shells, blocks, sections and arrows
// in one list), the selected nodes, the drawing tool and the view mode, with every edit the
// canvas views make. The view model stores nothing: the view that completes a change runs the
// editor's save action.
//
// A node is found by its id: the first node of the list with that id. The reading order of a
// canvas (top-level shells and free blocks by their y, a shell's children by sortOrder, each
// ordering stable) is shared by the outline, the shell view, the document view and the library.
//
// Deleting a shell deletes what it holds with it, and wrapping nodes into a new shell takes them
// out of the shell that held them before, so no node is left stored but unreachable and none
// belongs to two shells.

#include "Study/Records/TranscriptionDynamicCanvas.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <optional>
#include <vector>

enum class CanvasTool { select, text, shell, arrow };

namespace CanvasReadingOrder {
using Node = TranscriptionDynamicCanvas::CanvasNode;
/// Shells without a parent, by ascending y.
QList<Node> topLevelShells(const QList<Node>& nodes);
/// The nodes named in the shell's childIDs (list order, each once), by ascending sortOrder.
QList<Node> children(const QList<Node>& nodes, const Node& shell);
/// The same nodes, in the same order, as pointers into `nodes` (valid while it is unchanged): a
/// section of many blocks is ordered without a copy of each.
std::vector<const Node*> childPointers(const QList<Node>& nodes, const Node& shell);
/// Blocks without a parent, by ascending y.
QList<Node> freeBlocks(const QList<Node>& nodes);
/// The first node with `id`.
const Node* find(const QList<Node>& nodes, const QString& id);
/// The Markdown outline: "# " shell titles, "## " nested shell titles, block contents, each
/// followed by a blank line; then the free blocks.
QString markdownOutline(const QList<Node>& nodes);
/// Whether two node lists hold the same nodes with the same fields, in the same order.
bool sameNodes(const QList<Node>& a, const QList<Node>& b);
/// The standard text form of a new random UUID (upper case).
QString newNodeID();
}

class CanvasViewModel : public QObject {
    Q_OBJECT
public:
    using Node = TranscriptionDynamicCanvas::CanvasNode;
    using NodeKind = TranscriptionDynamicCanvas::NodeKind;
    enum class CanvasViewMode { canvas, document };

    explicit CanvasViewModel(QObject* parent = nullptr);

    const QList<Node>& nodes() const { return m_nodes; }
    void setNodes(const QList<Node>& nodes);
    const QSet<QString>& selectedIDs() const { return m_selectedIDs; }
    void setSelectedIDs(const QSet<QString>& ids);
    CanvasTool activeTool() const { return m_activeTool; }
    void setActiveTool(CanvasTool tool);
    CanvasViewMode viewMode() const { return m_viewMode; }
    void setViewMode(CanvasViewMode mode);

    QList<Node> shells() const { return ofKind(NodeKind::shell); }
    QList<Node> blocks() const { return ofKind(NodeKind::block); }
    QList<Node> arrows() const { return ofKind(NodeKind::arrow); }
    const Node* node(const QString& id) const { return CanvasReadingOrder::find(m_nodes, id); }

    /// Appends the canvas's nodes, its top-level nodes moved right of the rightmost node (by 80).
    void appendNodes(const TranscriptionDynamicCanvas& canvas);
    /// A 240 × 60 text block centred on `point`, inside `parentID` when given; selected.
    QString addBlock(const std::optional<QString>& parentID, QPointF point);
    /// A 320 × 160 shell "New Section" centred on `point`; selected.
    QString addShell(QPointF point);
    /// An arrow from one node to another; the arrow is not selected.
    QString addArrow(const QString& fromID, const QString& toID);
    void updateContent(const QString& id, const QString& text);
    void updateTitle(const QString& id, const QString& text);
    void moveNode(const QString& id, double dx, double dy);
    /// Removes the selected nodes, everything a removed shell holds (at any depth), and every
    /// arrow that starts or ends at a removed node; the selection becomes empty.
    void deleteSelected();
    /// A new shell around the given nodes (arrows left out), which leave the shell they were in.
    void wrapSelectionInShell(const QSet<QString>& ids);
    QString markdownOutline() const { return CanvasReadingOrder::markdownOutline(m_nodes); }

signals:
    void nodesChanged();
    void selectedIDsChanged();
    void activeToolChanged();
    void viewModeChanged();

private:
    QList<Node> ofKind(NodeKind kind) const;
    Node* mutableNode(const QString& id);
    void publishNodes();

    QList<Node> m_nodes;
    QSet<QString> m_selectedIDs;
    CanvasTool m_activeTool = CanvasTool::select;
    CanvasViewMode m_viewMode = CanvasViewMode::canvas;
};
