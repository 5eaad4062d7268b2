#include "Canvas/CanvasViewModel.h"

#include "Platform/JsonCodec.h"

#include <QUuid>
#include <algorithm>
#include <vector>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using Kind = Canvas::NodeKind;

// ---- reading order ----------------------------------------------------------------------------

namespace CanvasReadingOrder {

namespace {
QList<Node> byY(QList<Node> nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.frame.y < b.frame.y; });
    return nodes;
}

QList<Node> topLevel(const QList<Node>& nodes, Kind kind)
{
    QList<Node> out;
    for (const Node& n : nodes)
        if (n.kind == kind && !n.parentID)
            out << n;
    return byY(out);
}
}

QList<Node> topLevelShells(const QList<Node>& nodes) { return topLevel(nodes, Kind::shell); }
QList<Node> freeBlocks(const QList<Node>& nodes) { return topLevel(nodes, Kind::block); }

std::vector<const Node*> childPointers(const QList<Node>& nodes, const Node& shell)
{
    // Sorted by pointer, so a section of many blocks moves no node while it is ordered; its
    // ids looked up as views of the shell's own (no string is copied).
    QSet<QStringView> ids;
    ids.reserve(shell.childIDs.size());
    for (const QString& id : shell.childIDs)
        ids.insert(QStringView(id));
    std::vector<const Node*> found;
    found.reserve(size_t(ids.size()));
    for (const Node& n : nodes)
        if (ids.contains(QStringView(n.id)))
            found.push_back(&n);
    std::stable_sort(found.begin(), found.end(), [](const Node* a, const Node* b) { return a->sortOrder < b->sortOrder; });
    return found;
}

QList<Node> children(const QList<Node>& nodes, const Node& shell)
{
    const std::vector<const Node*> found = childPointers(nodes, shell);
    QList<Node> out;
    out.reserve(qsizetype(found.size()));
    for (const Node* n : found)
        out << *n;
    return out;
}

const Node* find(const QList<Node>& nodes, const QString& id)
{
    for (const Node& n : nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

QString markdownOutline(const QList<Node>& nodes)
{
    QString out;
    for (const Node& shell : topLevelShells(nodes)) {
        out += QStringLiteral("# ") + shell.title + QStringLiteral("\n\n");
        for (const Node& child : children(nodes, shell)) {
            if (child.kind == Kind::shell)
                out += QStringLiteral("## ") + child.title + QStringLiteral("\n\n");
            else if (child.kind == Kind::block)
                out += child.content + QStringLiteral("\n\n");
        }
    }
    for (const Node& block : freeBlocks(nodes))
        out += block.content + QStringLiteral("\n\n");
    return out;
}

bool sameNodes(const QList<Node>& a, const QList<Node>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].toJson() != b[i].toJson())
            return false;
    return true;
}

QString newNodeID() { return JsonCodec::uuidText(QUuid::createUuid()); }

}

// ---- the view model ---------------------------------------------------------------------------

CanvasViewModel::CanvasViewModel(QObject* parent) : QObject(parent) {}

void CanvasViewModel::setNodes(const QList<Node>& nodes)
{
    m_nodes = nodes;
    publishNodes();
}

void CanvasViewModel::setSelectedIDs(const QSet<QString>& ids)
{
    if (ids == m_selectedIDs)
        return;
    m_selectedIDs = ids;
    emit selectedIDsChanged();
}

void CanvasViewModel::setActiveTool(CanvasTool tool)
{
    if (tool == m_activeTool)
        return;
    m_activeTool = tool;
    emit activeToolChanged();
}

void CanvasViewModel::setViewMode(CanvasViewMode mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    emit viewModeChanged();
}

QList<Node> CanvasViewModel::ofKind(Kind kind) const
{
    QList<Node> out;
    for (const Node& n : m_nodes)
        if (n.kind == kind)
            out << n;
    return out;
}

Node* CanvasViewModel::mutableNode(const QString& id)
{
    for (Node& n : m_nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

void CanvasViewModel::publishNodes() { emit nodesChanged(); }

void CanvasViewModel::appendNodes(const Canvas& canvas)
{
    if (canvas.nodes.isEmpty())
        return;
    std::optional<double> right;
    for (const Node& n : m_nodes)
        if (n.kind != Kind::arrow)
            right = std::max(right.value_or(n.frame.x + n.frame.w), n.frame.x + n.frame.w);
    const double shift = right && *right > 0 ? *right + 80 : 0;
    for (Node n : canvas.nodes) {
        if (!n.parentID && n.kind != Kind::arrow)
            n.frame.x += shift;
        m_nodes << n;
    }
    publishNodes();
}

QString CanvasViewModel::addBlock(const std::optional<QString>& parentID, QPointF point)
{
    Node block;
    block.id = CanvasReadingOrder::newNodeID();
    block.kind = Kind::block;
    block.parentID = parentID;
    block.frame = {point.x() - 120, point.y() - 30, 240, 60};
    if (parentID) {
        if (Node* parent = mutableNode(*parentID)) {
            block.sortOrder = parent->childIDs.size();
            parent->childIDs << block.id;
        }
    }
    m_nodes << block;
    publishNodes();
    setSelectedIDs({block.id});
    return block.id;
}

QString CanvasViewModel::addShell(QPointF point)
{
    Node shell;
    shell.id = CanvasReadingOrder::newNodeID();
    shell.kind = Kind::shell;
    shell.frame = {point.x() - 160, point.y() - 80, 320, 160};
    shell.title = QStringLiteral("New Section");
    m_nodes << shell;
    publishNodes();
    setSelectedIDs({shell.id});
    return shell.id;
}

QString CanvasViewModel::addArrow(const QString& fromID, const QString& toID)
{
    Node arrow;
    arrow.id = CanvasReadingOrder::newNodeID();
    arrow.kind = Kind::arrow;
    arrow.fromID = fromID;
    arrow.toID = toID;
    m_nodes << arrow;
    publishNodes();
    return arrow.id;
}

void CanvasViewModel::updateContent(const QString& id, const QString& text)
{
    if (Node* n = mutableNode(id)) {
        n->content = text;
        publishNodes();
    }
}

void CanvasViewModel::updateTitle(const QString& id, const QString& text)
{
    if (Node* n = mutableNode(id)) {
        n->title = text;
        publishNodes();
    }
}

void CanvasViewModel::moveNode(const QString& id, double dx, double dy)
{
    if (Node* n = mutableNode(id)) {
        n->frame.x += dx;
        n->frame.y += dy;
        publishNodes();
    }
}

void CanvasViewModel::deleteSelected()
{
    // The selected nodes and, for a shell, everything it holds at any depth: the ids its
    // childIDs name and the nodes that name it as their parent.
    QSet<QString> doomed = m_selectedIDs;
    for (bool grew = !doomed.isEmpty(); grew;) {
        grew = false;
        for (const Node& n : m_nodes) {
            const bool inDoomed = doomed.contains(n.id);
            if (!inDoomed && n.parentID && doomed.contains(*n.parentID)) {
                doomed.insert(n.id);
                grew = true;
            }
            if (inDoomed && n.kind == Kind::shell)
                for (const QString& child : n.childIDs)
                    if (!doomed.contains(child)) {
                        doomed.insert(child);
                        grew = true;
                    }
        }
    }
    for (Node& n : m_nodes)
        if (!doomed.contains(n.id))
            n.childIDs.removeIf([&](const QString& id) { return doomed.contains(id); });
    const qsizetype before = m_nodes.size();
    m_nodes.removeIf([&](const Node& n) {
        return doomed.contains(n.id)
            || (n.kind == Kind::arrow && (doomed.contains(n.fromID.value_or(QString())) || doomed.contains(n.toID.value_or(QString()))));
    });
    if (m_nodes.size() != before || !doomed.isEmpty())
        publishNodes();
    setSelectedIDs({});
}

void CanvasViewModel::wrapSelectionInShell(const QSet<QString>& ids)
{
    QList<Node> picked;
    for (const Node& n : m_nodes)
        if (ids.contains(n.id) && n.kind != Kind::arrow)
            picked << n;
    if (picked.isEmpty())
        return;
    double minX = picked.first().frame.x, minY = picked.first().frame.y;
    double maxRight = minX + picked.first().frame.w, maxBottom = minY + picked.first().frame.h;
    for (const Node& n : picked) {
        minX = std::min(minX, n.frame.x);
        minY = std::min(minY, n.frame.y);
        maxRight = std::max(maxRight, n.frame.x + n.frame.w);
        maxBottom = std::max(maxBottom, n.frame.y + n.frame.h);
    }
    Node shell;
    shell.id = CanvasReadingOrder::newNodeID();
    shell.kind = Kind::shell;
    shell.frame = {minX - 24, minY - 44, maxRight - minX + 48, maxBottom - minY + 68};
    shell.title = QStringLiteral("New Section");
    QSet<QString> pickedIDs;
    for (const Node& n : picked) {
        shell.childIDs << n.id;
        pickedIDs.insert(n.id);
    }
    // The wrapped nodes leave the shells that listed them before.
    for (Node& n : m_nodes)
        if (n.kind == Kind::shell)
            n.childIDs.removeIf([&](const QString& id) { return pickedIDs.contains(id); });
    for (const Node& p : picked)
        if (Node* n = mutableNode(p.id))
            n->parentID = shell.id;
    m_nodes << shell;
    publishNodes();
    setSelectedIDs({shell.id});
}

#include "moc_CanvasViewModel.cpp"
