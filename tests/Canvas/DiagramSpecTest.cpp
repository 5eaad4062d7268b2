// The diagram spec and the scene made from it: node keys, element ids (made unique where keys
// clean alike or edges repeat), the automatic layout of hubs, rings and the grid, arrows with
// their boundary points and labels, the element keys and the envelope.

#include "Canvas/Diagram/DiagramSpec.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

using SpecNode = DiagramSpec::Node;
using Edge = DiagramSpec::Edge;

namespace {
/// Seeds and nonces count up from 1; the clock from 1000 by one per reading.
struct CountingSource {
    qint64 next = 0, millis = 1000;
    DiagramSpec::SceneSource source()
    {
        return {[this] { return ++next; }, [this] { return millis++; }};
    }
};

SpecNode node(const QString& id, const QString& label = "L") { return SpecNode{id, label, std::nullopt, {}, {}, {}, {}}; }
SpecNode placed(const QString& id, double x, double y) { return SpecNode{id, "L", std::nullopt, x, y, {}, {}}; }

struct Scene {
    QJsonObject envelope;
    QJsonArray elements;
    QJsonObject byId(const QString& id) const
    {
        for (const QJsonValue& e : elements)
            if (e.toObject().value("id").toString() == id)
                return e.toObject();
        return {};
    }
    QStringList ids() const
    {
        QStringList out;
        for (const QJsonValue& e : elements)
            out << e.toObject().value("id").toString();
        return out;
    }
    QStringList idsOfType(const QString& type) const
    {
        QStringList out;
        for (const QJsonValue& e : elements)
            if (e.toObject().value("type").toString() == type)
                out << e.toObject().value("id").toString();
        return out;
    }
};

Scene scene(const DiagramSpec& spec)
{
    CountingSource counting;
    const QJsonObject o = QJsonDocument::fromJson(spec.excalidrawScene(counting.source())).object();
    return {o, o.value("elements").toArray()};
}

std::pair<double, double> at(const QJsonObject& e) { return {e.value("x").toDouble(), e.value("y").toDouble()}; }
}

TEST(DiagramSpecCodec, StrictNodesEdgesAndShapes)
{
    auto decode = [](const char* json) { return DiagramSpec::fromJson(QJsonDocument::fromJson(json).object()); };
    const auto spec = decode(R"({"nodes":[{"id":"a","label":"A","shape":"diamond","x":1,"y":null},{"id":"b","label":"B","extra":1}],
                                "edges":[{"from":"a","to":"b"}]})");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->nodes[0].shape, DiagramSpec::NodeShape::diamond);
    EXPECT_EQ(spec->nodes[0].x, 1.0);
    EXPECT_FALSE(spec->nodes[0].y);
    EXPECT_FALSE(spec->edges[0].label);
    for (const char* bad : {R"({"nodes":[{"id":"a","label":"A","shape":"Box"}],"edges":[]})", R"({"nodes":[]})",
                            R"({"nodes":[{"id":"a"}],"edges":[]})", R"({"nodes":[],"edges":[{"from":"a"}]})",
                            R"({"nodes":[{"id":1,"label":"A"}],"edges":[]})"})
        EXPECT_FALSE(decode(bad)) << bad;
    const QJsonObject written = spec->toJson();
    EXPECT_FALSE(written.value("nodes").toArray()[1].toObject().contains("shape"));
    EXPECT_FALSE(written.value("nodes").toArray()[0].toObject().contains("y"));
}

TEST(DiagramScene, EnvelopeAndElementKeys)
{
    const Scene empty = scene(DiagramSpec{{}, {Edge{"a", "b", std::nullopt}}});
    EXPECT_EQ(empty.envelope.value("type").toString(), "excalidraw");
    EXPECT_EQ(empty.envelope.value("version").toInt(), 2);
    EXPECT_EQ(empty.envelope.value("source").toString(), "quorvel");
    EXPECT_TRUE(empty.elements.isEmpty());
    EXPECT_EQ(empty.envelope.value("appState").toObject().value("viewBackgroundColor").toString(), "#ffffff");
    EXPECT_TRUE(empty.envelope.value("appState").toObject().value("gridSize").isNull());
    EXPECT_TRUE(empty.envelope.value("files").toObject().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(DiagramSpec::emptyScene()).object().value("elements").toArray().size(), 0);

    const Scene two = scene(DiagramSpec{{node("Data flow/1", "Flow"), node("b")}, {Edge{"Data flow/1", "b", QString("feeds")}}});
    EXPECT_EQ(two.ids(), (QStringList{"node_Data_flow_1", "nodetext_Data_flow_1", "node_b", "nodetext_b", "arrow_Data_flow_1__b", "arrow_Data_flow_1__b_label"}));
    const QJsonObject shape = two.byId("node_Data_flow_1");
    EXPECT_EQ(shape.value("type").toString(), "rectangle");
    EXPECT_EQ(shape.value("backgroundColor").toString(), "#e7f5ff");
    EXPECT_EQ(shape.value("strokeColor").toString(), "#1971c2");
    EXPECT_EQ(shape.value("seed").toInt(), 1);
    EXPECT_EQ(shape.value("versionNonce").toInt(), 2);
    EXPECT_EQ(shape.value("updated").toInt(), 1000);
    EXPECT_EQ(shape.value("roundness").toObject().value("type").toInt(), 3);
    EXPECT_TRUE(shape.value("frameId").isNull());
    EXPECT_EQ(shape.value("boundElements").toArray(),
              (QJsonArray{QJsonObject{{"type", "text"}, {"id", "nodetext_Data_flow_1"}}, QJsonObject{{"type", "arrow"}, {"id", "arrow_Data_flow_1__b"}}}));
    const QJsonObject text = two.byId("nodetext_Data_flow_1");
    EXPECT_EQ(text.value("text").toString(), "Flow");
    EXPECT_EQ(text.value("containerId").toString(), "node_Data_flow_1");
    EXPECT_EQ(text.value("textAlign").toString(), "center");
    EXPECT_EQ(text.value("lineHeight").toDouble(), 1.25);
    EXPECT_EQ(text.value("updated").toInt(), 1001) << "each element reads the clock";
    const QJsonObject arrow = two.byId("arrow_Data_flow_1__b");
    EXPECT_EQ(arrow.value("endArrowhead").toString(), "arrow");
    EXPECT_TRUE(arrow.value("startArrowhead").isNull());
    EXPECT_EQ(arrow.value("startBinding").toObject().value("elementId").toString(), "node_Data_flow_1");
    EXPECT_EQ(arrow.value("endBinding").toObject().value("gap").toInt(), 4);
    EXPECT_EQ(arrow.value("boundElements").toArray().first().toObject().value("id").toString(), "arrow_Data_flow_1__b_label");

    // A free text node: its text element, no container, left aligned; arrows attach to it.
    SpecNode free = node("t", "Note");
    free.shape = DiagramSpec::NodeShape::text;
    const Scene withText = scene(DiagramSpec{{free, node("b")}, {Edge{"t", "b", std::nullopt}}});
    EXPECT_EQ(withText.byId("text_t").value("textAlign").toString(), "left");
    EXPECT_TRUE(withText.byId("text_t").value("containerId").isNull());
    EXPECT_EQ(withText.byId("arrow_t__b").value("startBinding").toObject().value("elementId").toString(), "text_t");
    // The shaped node after it takes the next colour.
    EXPECT_EQ(withText.byId("node_b").value("backgroundColor").toString(), "#ebfbee");
}

TEST(DiagramScene, KeysIdsAndWhatIsDropped)
{
    // Duplicate ids: the first node wins; empty ids take their index; edges to unknown keys or
    // to themselves give nothing.
    const Scene dupes = scene(DiagramSpec{{node("a", "First"), node("a", "Second"), node(""), node(""), node("n3")},
                                          {Edge{"a", "n2", std::nullopt}, Edge{"a", "zzz", std::nullopt}, Edge{"n3", "n3", std::nullopt}}});
    EXPECT_EQ(dupes.idsOfType("rectangle"), (QStringList{"node_a", "node_n2", "node_n3"}));
    EXPECT_EQ(dupes.byId("nodetext_a").value("text").toString(), "First");
    EXPECT_EQ(dupes.idsOfType("arrow"), QStringList{"arrow_a__n2"});

    // Keys that clean alike, and keys alike up to their 48th character, get their own ids.
    const QString long1 = QString("k").repeated(48) + "1", long2 = QString("k").repeated(48) + "2";
    const Scene alike = scene(DiagramSpec{{node("a b"), node("a-b"), node(long1), node(long2)}, {Edge{"a b", "a-b", QString("x")}}});
    EXPECT_EQ(alike.idsOfType("rectangle"), (QStringList{"node_a_b", "node_a_b_2", "node_" + QString("k").repeated(48), "node_" + QString("k").repeated(48) + "_2"}));
    EXPECT_EQ(alike.byId("arrow_a_b__a_b").value("endBinding").toObject().value("elementId").toString(), "node_a_b_2");

    // A repeated edge: two arrows, each its own id, each entered at both ends.
    const Scene twice = scene(DiagramSpec{{node("a"), node("b")}, {Edge{"a", "b", QString("l")}, Edge{"a", "b", QString("l")}}});
    EXPECT_EQ(twice.idsOfType("arrow"), (QStringList{"arrow_a__b", "arrow_a__b_2"}));
    EXPECT_TRUE(twice.ids().contains("arrow_a__b_2_label"));
    EXPECT_EQ(twice.byId("node_a").value("boundElements").toArray().size(), 3);
    const QStringList all = twice.ids();
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << "every id once";

    EXPECT_EQ(DiagramSpec::elementID("node", "Données 1/ü"), "node_Données_1_ü");
}

TEST(DiagramScene, GridRingsAndHubs)
{
    // No hub: three per row, 320 apart, rows 200 apart; x without y is not a position.
    SpecNode half = node("e");
    half.x = 500;
    const Scene grid = scene(DiagramSpec{{node("a"), node("b"), node("c"), node("d"), half}, {}});
    EXPECT_EQ(at(grid.byId("node_a")), std::make_pair(0.0, 0.0));
    EXPECT_EQ(at(grid.byId("node_c")), std::make_pair(640.0, 0.0));
    EXPECT_EQ(at(grid.byId("node_d")), std::make_pair(0.0, 200.0));
    EXPECT_EQ(at(grid.byId("node_e")), std::make_pair(320.0, 200.0));

    // A hub of three short neighbours; a given position on its ring is lost; the rest of the
    // nodes start the grid at 640.
    const DiagramSpec hubSpec{{node("h"), node("x"), placed("y", 5000, 5000), node("z"), node("free"), placed("fixed", 7, 8)},
                              {Edge{"h", "x", {}}, Edge{"h", "y", {}}, Edge{"z", "h", {}}}};
    QHash<QString, SpecNode> byKey;
    const QStringList keys = DiagramSpec::nodeKeys(hubSpec.nodes, &byKey);
    const auto layout = DiagramSpec::autoLayout(keys, byKey, hubSpec.edges);
    EXPECT_EQ(layout["h"], (DiagramSpec::Point{0, 0}));
    EXPECT_NEAR(layout["x"].x, 220, 1e-9);
    EXPECT_NEAR(layout["x"].y, 0, 1e-9);
    EXPECT_NEAR(layout["y"].x, -110, 1e-9);
    EXPECT_NEAR(layout["y"].y, 190.53, 0.01);
    EXPECT_NEAR(layout["z"].y, -190.53, 0.01);
    EXPECT_EQ(layout["free"], (DiagramSpec::Point{0, 640}));
    EXPECT_EQ(layout["fixed"], (DiagramSpec::Point{7, 8}));

    // Ring radii: eight short labels, twelve long ones; the second hub's column is 900 across.
    auto radius = [](int members, const QString& label) {
        DiagramSpec spec{{node("hub")}, {}};
        for (int i = 0; i < members; ++i) {
            spec.nodes << node(QString("m%1").arg(i), label);
            spec.edges << Edge{"hub", QString("m%1").arg(i), {}};
        }
        QHash<QString, SpecNode> nodes;
        const QStringList k = DiagramSpec::nodeKeys(spec.nodes, &nodes);
        return DiagramSpec::autoLayout(k, nodes, spec.edges).value("m0").x;
    };
    EXPECT_NEAR(radius(8, "short"), 229.18, 0.01);
    EXPECT_NEAR(radius(12, QString("w").repeated(30)), 649.35, 0.01);
    DiagramSpec two{{node("p"), node("q")}, {}};
    for (const char* hub : {"p", "q"})
        for (int i = 0; i < 3; ++i) {
            two.nodes << node(QString("%1%2").arg(hub).arg(i));
            two.edges << Edge{hub, QString("%1%2").arg(hub).arg(i), {}};
        }
    QHash<QString, SpecNode> twoNodes;
    const auto twoLayout = DiagramSpec::autoLayout(DiagramSpec::nodeKeys(two.nodes, &twoNodes), twoNodes, two.edges);
    EXPECT_EQ(twoLayout["q"], (DiagramSpec::Point{900, 0}));
}

TEST(DiagramScene, ArrowsBoundaryPointsAndLabels)
{
    const Scene side = scene(DiagramSpec{{node("a"), node("b")}, {Edge{"a", "b", QString("rel")}}});
    const QJsonObject arrow = side.byId("arrow_a__b");
    EXPECT_EQ(at(arrow), std::make_pair(140.0, 45.0));
    EXPECT_EQ(arrow.value("width").toDouble(), 180);
    EXPECT_EQ(arrow.value("height").toDouble(), 0);
    EXPECT_EQ(arrow.value("points").toArray()[1].toArray()[0].toDouble(), 180);
    const QJsonObject label = side.byId("arrow_a__b_label");
    EXPECT_EQ(at(label), std::make_pair(190.0, 51.0));
    EXPECT_EQ(label.value("width").toDouble(), 80);
    EXPECT_EQ(label.value("height").toDouble(), 24);
    EXPECT_EQ(label.value("containerId").toString(), "arrow_a__b");

    const Scene above = scene(DiagramSpec{{node("a"), node("b"), node("c"), node("d")}, {Edge{"a", "d", QString("down")}}});
    const QJsonObject down = above.byId("arrow_a__d");
    EXPECT_EQ(at(down), std::make_pair(70.0, 90.0));
    EXPECT_EQ(down.value("height").toDouble(), 110);
    EXPECT_EQ(at(above.byId("arrow_a__d_label")), std::make_pair(12.0, 133.0));

    // Facing sides less than 90 apart: no label; an empty label gives none either.
    const Scene close = scene(DiagramSpec{{placed("a", 0, 0), placed("b", 200, 0)}, {Edge{"a", "b", QString("near")}, Edge{"b", "a", QString()}}});
    EXPECT_EQ(close.idsOfType("arrow").size(), 2);
    EXPECT_EQ(close.idsOfType("text").size(), 2) << "only the two node labels";

    // Given sizes are kept for the elements and the arrow ends.
    SpecNode big = placed("big", 0, 0);
    big.width = 400;
    big.height = 200;
    const Scene sized = scene(DiagramSpec{{big, placed("b", 1000, 55)}, {Edge{"big", "b", {}}}});
    EXPECT_EQ(sized.byId("node_big").value("width").toDouble(), 400);
    EXPECT_EQ(sized.byId("nodetext_big").value("height").toDouble(), 200);
    EXPECT_EQ(sized.byId("arrow_big__b").value("x").toDouble(), 400);

    EXPECT_EQ(DiagramSpec::labelWidth(""), 140);
    EXPECT_EQ(DiagramSpec::labelWidth("0123456789"), 140);
    EXPECT_EQ(DiagramSpec::labelWidth("0123456789a"), 141.5);
    EXPECT_EQ(DiagramSpec::labelWidth(QString("x").repeated(30)), 300);
    const auto centre = DiagramSpec::boundaryPoint({0, 0, 10, 10}, {0, 0, 10, 10});
    EXPECT_EQ(centre, (DiagramSpec::Point{5, 5}));
}

TEST(DiagramScene, PaletteRepeatsAndANumberJSONCannotCarryGivesTheEmptyScene)
{
    DiagramSpec seven;
    for (int i = 0; i < 7; ++i)
        seven.nodes << node(QString("n%1").arg(i + 10));
    const Scene s = scene(seven);
    EXPECT_EQ(s.byId("node_n16").value("backgroundColor").toString(), s.byId("node_n10").value("backgroundColor").toString());
    EXPECT_EQ(s.byId("node_n15").value("backgroundColor").toString(), "#e6fcf5");

    DiagramSpec broken{{placed("a", std::nan(""), 1)}, {}};
    CountingSource counting;
    EXPECT_EQ(broken.excalidrawScene(counting.source()), DiagramSpec::emptyScene());
}
