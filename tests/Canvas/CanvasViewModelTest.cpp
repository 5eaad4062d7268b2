// The view model of a classic canvas: every operation on a small fixture of shells, blocks and
// arrows, the outline and the reading order, and the two mends (a deleted shell takes what it
// holds with it; wrapped nodes leave their old shell).

#include "Canvas/CanvasViewModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using Kind = Canvas::NodeKind;

namespace {
Node shell(const QString& id, double y = 0, const QString& title = "S", QStringList children = {})
{
    Node n;
    n.id = id;
    n.kind = Kind::shell;
    n.frame = {0, y, 320, 160};
    n.title = title;
    n.childIDs = children;
    return n;
}
Node block(const QString& id, const QString& content, std::optional<QString> parent = std::nullopt, qint64 sortOrder = 0, double y = 0)
{
    Node n;
    n.id = id;
    n.kind = Kind::block;
    n.parentID = parent;
    n.sortOrder = sortOrder;
    n.frame = {0, y, 240, 60};
    n.content = content;
    return n;
}
Node arrow(const QString& id, const QString& from, const QString& to)
{
    Node n;
    n.id = id;
    n.kind = Kind::arrow;
    n.fromID = from;
    n.toID = to;
    return n;
}
QStringList ids(const QList<Node>& nodes)
{
    QStringList out;
    for (const Node& n : nodes)
        out << n.id;
    return out;
}
}

TEST(CanvasViewModel, StartsEmptyWithTheSelectToolInTheCanvasView)
{
    CanvasViewModel vm;
    EXPECT_TRUE(vm.nodes().isEmpty());
    EXPECT_TRUE(vm.selectedIDs().isEmpty());
    EXPECT_EQ(vm.activeTool(), CanvasTool::select);
    EXPECT_EQ(vm.viewMode(), CanvasViewModel::CanvasViewMode::canvas);
}

TEST(CanvasViewModel, AppendShiftsTopLevelNodesRightOfTheRightmostNode)
{
    CanvasViewModel vm;
    QSignalSpy published(&vm, &CanvasViewModel::nodesChanged);
    vm.appendNodes(Canvas{});
    EXPECT_EQ(published.count(), 0) << "an empty canvas publishes nothing";

    Canvas incoming;
    Node s = shell("new-shell");
    s.frame.x = 10;
    s.childIDs = {"new-child"};
    Node child = block("new-child", "c", QString("new-shell"));
    child.frame.x = 12;
    Node a = arrow("new-arrow", "new-shell", "new-child");
    a.frame.x = 5;
    incoming.nodes = {s, child, a};

    vm.appendNodes(incoming); // nothing there yet: no shift
    EXPECT_EQ(vm.nodes()[0].frame.x, 10);

    CanvasViewModel leftOfZero;
    Node left = block("left", "x");
    left.frame.x = -300; // ends at -60
    leftOfZero.setNodes({left});
    leftOfZero.appendNodes(incoming);
    EXPECT_EQ(leftOfZero.nodes()[1].frame.x, 10);

    CanvasViewModel filled;
    Node wide = block("wide", "w");
    wide.frame = {100, 0, 400, 60}; // right edge 500
    Node farArrow = arrow("far", "wide", "wide");
    farArrow.frame = {5000, 0, 10, 10}; // arrows do not count
    filled.setNodes({wide, farArrow});
    filled.setSelectedIDs({"wide"});
    filled.appendNodes(incoming);
    ASSERT_EQ(filled.nodes().size(), 5);
    EXPECT_EQ(filled.nodes()[2].frame.x, 10 + 580) << "top-level shell moved by R + 80";
    EXPECT_EQ(filled.nodes()[3].frame.x, 12) << "its child is not moved";
    EXPECT_EQ(filled.nodes()[4].frame.x, 5) << "an arrow is never moved";
    EXPECT_EQ(filled.selectedIDs(), QSet<QString>{"wide"});
}

TEST(CanvasViewModel, AddsBlocksAndShellsCentredAndSelected)
{
    CanvasViewModel vm;
    vm.setNodes({shell("s", 0, "S", {"a", "b", "c"}), block("a", "", QString("s")), block("b", "", QString("s")), block("c", "", QString("s"))});
    const QString added = vm.addBlock(QString("s"), {200, 100});
    const Node* n = vm.node(added);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->frame, (Canvas::CanvasFrame{80, 70, 240, 60}));
    EXPECT_EQ(n->sortOrder, 3);
    EXPECT_EQ(vm.node("s")->childIDs, (QStringList{"a", "b", "c", added}));
    EXPECT_EQ(vm.selectedIDs(), QSet<QString>{added});
    EXPECT_EQ(added.size(), 36);
    EXPECT_EQ(added, added.toUpper());

    const QString orphan = vm.addBlock(QString("nobody"), {0, 0});
    EXPECT_EQ(vm.node(orphan)->parentID, QString("nobody"));
    EXPECT_EQ(vm.node(orphan)->sortOrder, 0);

    const QString s2 = vm.addShell({400, 300});
    EXPECT_EQ(vm.node(s2)->frame, (Canvas::CanvasFrame{240, 220, 320, 160}));
    EXPECT_EQ(vm.node(s2)->title, "New Section");
    EXPECT_EQ(vm.selectedIDs(), QSet<QString>{s2});
}

TEST(CanvasViewModel, UpdatesAndMovesOnlyTheNamedNode)
{
    CanvasViewModel vm;
    vm.setNodes({shell("s", 10, "S", {"b"}), block("b", "old", QString("s"), 0, 56)});
    vm.updateContent("b", "  new  ");
    vm.updateTitle("s", "");
    vm.moveNode("s", 5, -3);
    vm.moveNode("ghost", 1, 1);
    vm.updateContent("ghost", "x");
    EXPECT_EQ(vm.node("b")->content, "  new  ");
    EXPECT_EQ(vm.node("s")->title, "");
    EXPECT_EQ(vm.node("s")->frame.x, 5);
    EXPECT_EQ(vm.node("s")->frame.y, 7);
    EXPECT_EQ(vm.node("b")->frame.y, 56) << "a shell's children keep their frames";
}

TEST(CanvasViewModel, DeletingTakesChildrenOutOfTheirShellAndArrowsWithTheirEnds)
{
    CanvasViewModel vm;
    vm.setNodes({shell("s", 0, "S", {"a", "b"}), block("a", "", QString("s")), block("b", "", QString("s")), block("free", ""),
                 arrow("a1", "a", "free"), arrow("a2", "free", "s")});
    vm.deleteSelected();
    EXPECT_EQ(vm.nodes().size(), 6) << "nothing selected, nothing removed";

    vm.setSelectedIDs({"a"});
    vm.deleteSelected();
    EXPECT_EQ(ids(vm.nodes()), (QStringList{"s", "b", "free", "a2"}));
    EXPECT_EQ(vm.node("s")->childIDs, QStringList{"b"});
    EXPECT_TRUE(vm.selectedIDs().isEmpty());
}

TEST(CanvasViewModel, DeletingAShellDeletesWhatItHoldsAtAnyDepth)
{
    // The shell's children would otherwise stay stored with a parent no view shows.
    CanvasViewModel vm;
    vm.setNodes({shell("top", 0, "T", {"inner", "b1"}), shell("inner", 0, "I", {"b2"}), block("b1", "", QString("top")),
                 block("b2", "", QString("inner")), block("claims", "", QString("top")), block("keep", ""), arrow("x", "b2", "keep"),
                 arrow("y", "keep", "keep")});
    vm.setSelectedIDs({"top"});
    vm.deleteSelected();
    EXPECT_EQ(ids(vm.nodes()), (QStringList{"keep", "y"}));
}

TEST(CanvasViewModel, WrapMakesAShellAroundTheNodesAndTakesThemOutOfTheirOldShell)
{
    CanvasViewModel vm;
    Node one = block("one", "");
    one.frame = {100, 100, 240, 60};
    vm.setNodes({one, arrow("ar", "one", "one")});
    vm.wrapSelectionInShell({"ar"});
    EXPECT_EQ(vm.nodes().size(), 2) << "arrows alone are not wrapped";
    vm.wrapSelectionInShell({"one", "ar"});
    ASSERT_EQ(vm.nodes().size(), 3);
    const Node& wrapper = vm.nodes().last();
    EXPECT_EQ(wrapper.frame, (Canvas::CanvasFrame{76, 56, 288, 128}));
    EXPECT_EQ(wrapper.childIDs, QStringList{"one"});
    EXPECT_EQ(vm.node("one")->parentID, wrapper.id);
    EXPECT_EQ(vm.selectedIDs(), QSet<QString>{wrapper.id});

    CanvasViewModel nested;
    Node inner = shell("inner", 300, "Inner");
    inner.parentID = QString("outer");
    nested.setNodes({shell("outer", 0, "Outer", {"inner", "stay"}), inner, block("stay", "", QString("outer")), block("free", "")});
    nested.wrapSelectionInShell({"inner", "free"});
    const Node& w = nested.nodes().last();
    EXPECT_EQ(w.childIDs, (QStringList{"inner", "free"}));
    EXPECT_EQ(nested.node("outer")->childIDs, QStringList{"stay"}) << "a node belongs to one shell only";
    EXPECT_EQ(nested.node("inner")->parentID, w.id);
}

TEST(CanvasViewModel, OutlineFollowsTheReadingOrder)
{
    CanvasViewModel vm;
    EXPECT_EQ(vm.markdownOutline(), "");
    // The Part's example, with a second shell at the same height listed after in list order,
    // a block of a nested shell and a block of a missing shell left out.
    Node details = shell("details", 0, "Details", {"deep"});
    details.parentID = QString("plan");
    vm.setNodes({block("loose", "Loose note", std::nullopt, 0, 900), shell("plan", 10, "Plan", {"milk", "details", "ghost"}),
                 block("milk", "Buy milk", QString("plan"), 1), details, block("deep", "Deep", QString("details")), shell("later", 10, "", {}),
                 block("orphan", "Orphan", QString("missing"))});
    EXPECT_EQ(vm.markdownOutline(), "# Plan\n\n## Details\n\nBuy milk\n\n# \n\nLoose note\n\n");
}

TEST(CanvasViewModel, ChildrenAreTakenOnceInSortOrder)
{
    const QList<Node> nodes = {shell("s", 0, "S", {"c2", "c0", "c1", "c0", "nobody"}), block("c1", "1", QString("s"), 1),
                               block("c2", "2", QString("s"), 2), block("c0", "0", QString("s"), 0)};
    EXPECT_EQ(ids(CanvasReadingOrder::children(nodes, nodes[0])), (QStringList{"c0", "c1", "c2"}));
}

TEST(CanvasViewModel, ArrowsJoinTwoNodes)
{
    CanvasViewModel vm;
    vm.setNodes({block("a", ""), block("b", "")});
    const QString id = vm.addArrow("a", "b");
    ASSERT_EQ(vm.arrows().size(), 1);
    EXPECT_EQ(vm.arrows().first().id, id);
    EXPECT_EQ(vm.arrows().first().fromID, QString("a"));
    EXPECT_EQ(vm.arrows().first().toID, QString("b"));
}
