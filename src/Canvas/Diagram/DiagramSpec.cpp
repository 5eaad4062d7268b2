#include "Canvas/Diagram/DiagramSpec.h"

#include "Platform/Clock.h"
#include "Platform/TextUnits.h"
#include "Study/Records/RecordJson.h"

#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numbers>

using RecordJson::Reader;

// ---- the spec's JSON ----------------------------------------------------------------------------

QString DiagramSpec::rawValue(NodeShape shape)
{
    switch (shape) {
    case NodeShape::box: return QStringLiteral("box");
    case NodeShape::ellipse: return QStringLiteral("ellipse");
    case NodeShape::diamond: return QStringLiteral("diamond");
    case NodeShape::text: return QStringLiteral("text");
    }
    return {};
}

std::optional<DiagramSpec::NodeShape> DiagramSpec::shapeFromRawValue(const QString& raw)
{
    for (NodeShape shape : {NodeShape::box, NodeShape::ellipse, NodeShape::diamond, NodeShape::text})
        if (rawValue(shape) == raw)
            return shape;
    return std::nullopt;
}

QJsonObject DiagramSpec::toJson() const
{
    QJsonArray nodeList, edgeList;
    for (const Node& n : nodes) {
        QJsonObject o{{QStringLiteral("id"), n.id}, {QStringLiteral("label"), n.label}};
        if (n.shape)
            o.insert(QStringLiteral("shape"), rawValue(*n.shape));
        const std::pair<const char*, const std::optional<double>*> numbers[] = {{"x", &n.x}, {"y", &n.y}, {"width", &n.width}, {"height", &n.height}};
        for (const auto& [key, value] : numbers)
            if (*value)
                o.insert(QLatin1String(key), **value);
        nodeList.append(o);
    }
    for (const Edge& e : edges) {
        QJsonObject o{{QStringLiteral("from"), e.from}, {QStringLiteral("to"), e.to}};
        if (e.label)
            o.insert(QStringLiteral("label"), *e.label);
        edgeList.append(o);
    }
    return {{QStringLiteral("nodes"), nodeList}, {QStringLiteral("edges"), edgeList}};
}

std::optional<DiagramSpec> DiagramSpec::fromJson(const QJsonObject& object)
{
    Reader r(object);
    DiagramSpec spec;
    spec.nodes = r.objects<Node>(QStringLiteral("nodes"), [](const QJsonObject& o) -> std::optional<Node> {
        Reader n(o);
        Node node{n.string(QStringLiteral("id")), n.string(QStringLiteral("label")), std::nullopt,
                  n.optionalNumber(QStringLiteral("x")), n.optionalNumber(QStringLiteral("y")),
                  n.optionalNumber(QStringLiteral("width")), n.optionalNumber(QStringLiteral("height"))};
        if (auto shape = n.optionalString(QStringLiteral("shape"))) {
            node.shape = shapeFromRawValue(*shape);
            if (!node.shape)
                n.fail();
        }
        return n.ok() ? std::optional<Node>(node) : std::nullopt;
    });
    spec.edges = r.objects<Edge>(QStringLiteral("edges"), [](const QJsonObject& o) -> std::optional<Edge> {
        Reader e(o);
        Edge edge{e.string(QStringLiteral("from")), e.string(QStringLiteral("to")), e.optionalString(QStringLiteral("label"))};
        return e.ok() ? std::optional<Edge>(edge) : std::nullopt;
    });
    if (!r.ok())
        return std::nullopt;
    return spec;
}

// ---- keys, ids and sizes ----------------------------------------------------------------------

DiagramSpec::SceneSource DiagramSpec::SceneSource::system()
{
    return {[] { return qint64(QRandomGenerator::global()->bounded(1, 2000000001)); },
            [] { return Clock::shared().now().toMSecsSinceEpoch(); }};
}

QString DiagramSpec::elementID(const QString& prefix, const QString& key)
{
    QString cleaned;
    for (char32_t scalar : key.toUcs4()) {
        switch (QChar::category(scalar)) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other:
        case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
            cleaned += QString::fromUcs4(&scalar, 1);
            break;
        default:
            cleaned += QLatin1Char('_');
        }
    }
    return prefix + QLatin1Char('_') + TextUnits::prefixGraphemes(cleaned, 48);
}

QStringList DiagramSpec::nodeKeys(const QList<Node>& nodes, QHash<QString, Node>* byKey)
{
    QStringList keys;
    QSet<QString> seen;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QString key = nodes[i].id.isEmpty() ? QStringLiteral("n%1").arg(i) : nodes[i].id;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        keys << key;
        if (byKey)
            byKey->insert(key, nodes[i]);
    }
    return keys;
}

double DiagramSpec::labelWidth(const QString& label)
{
    return std::clamp(double(TextUnits::graphemeCount(label)) * 8.5 + 48.0, 140.0, 300.0);
}

// ---- layout -----------------------------------------------------------------------------------

QHash<QString, DiagramSpec::Point> DiagramSpec::autoLayout(const QStringList& keys, const QHash<QString, Node>& nodes, const QList<Edge>& edges)
{
    QHash<QString, Point> positions;
    QStringList unplaced;
    for (const QString& key : keys) {
        const Node& node = nodes[key];
        if (node.x && node.y)
            positions.insert(key, {*node.x, *node.y});
        else
            unplaced << key;
    }
    const QSet<QString> known(keys.begin(), keys.end());
    QHash<QString, int> degree;
    QHash<QString, QStringList> neighbours;
    for (const Edge& e : edges) {
        if (!known.contains(e.from) || !known.contains(e.to) || e.from == e.to)
            continue;
        ++degree[e.from];
        ++degree[e.to];
        neighbours[e.from] << e.to;
        neighbours[e.to] << e.from;
    }
    QStringList hubs;
    for (const QString& key : unplaced)
        if (degree.value(key) > 2)
            hubs << key;
    std::stable_sort(hubs.begin(), hubs.end(), [&](const QString& a, const QString& b) { return degree.value(a) > degree.value(b); });

    QSet<QString> placed;
    int column = 0;
    for (const QString& hub : hubs) {
        if (placed.contains(hub))
            continue;
        const Point centre{900.0 * column, 0};
        positions.insert(hub, centre);
        placed.insert(hub);
        QStringList ring;
        for (const QString& n : neighbours.value(hub))
            if (!placed.contains(n))
                ring << n;
        if (!ring.isEmpty()) {
            double widths = 0;
            for (const QString& member : ring)
                widths += labelWidth(nodes[member].label);
            const double count = double(ring.size());
            const double radius = std::max(220.0, (widths / count + 40.0) * count / (2 * std::numbers::pi));
            for (qsizetype k = 0; k < ring.size(); ++k) {
                const double angle = 2 * std::numbers::pi * double(k) / count;
                positions.insert(ring[k], {centre.x + radius * std::cos(angle), radius * std::sin(angle)});
                placed.insert(ring[k]);
            }
        }
        ++column;
    }
    const double gridTop = hubs.isEmpty() ? 0 : 640;
    int k = 0;
    for (const QString& key : unplaced) {
        if (placed.contains(key))
            continue;
        positions.insert(key, {double(k % 3) * 320.0, gridTop + double(k / 3) * 200.0});
        ++k;
    }
    return positions;
}

// ---- elements ---------------------------------------------------------------------------------

namespace {
QJsonObject baseElement(const QString& id, const QString& type, const DiagramSpec::Rect& rect, const DiagramSpec::SceneSource& source)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), type},
            {QStringLiteral("x"), rect.x},
            {QStringLiteral("y"), rect.y},
            {QStringLiteral("width"), rect.width},
            {QStringLiteral("height"), rect.height},
            {QStringLiteral("angle"), 0},
            {QStringLiteral("strokeColor"), QStringLiteral("#1e1e1e")},
            {QStringLiteral("backgroundColor"), QStringLiteral("transparent")},
            {QStringLiteral("fillStyle"), QStringLiteral("solid")},
            {QStringLiteral("strokeWidth"), 2},
            {QStringLiteral("strokeStyle"), QStringLiteral("solid")},
            {QStringLiteral("roughness"), 1},
            {QStringLiteral("opacity"), 100},
            {QStringLiteral("groupIds"), QJsonArray()},
            {QStringLiteral("frameId"), QJsonValue::Null},
            {QStringLiteral("roundness"), QJsonObject{{QStringLiteral("type"), 3}}},
            {QStringLiteral("seed"), source.random()},
            {QStringLiteral("version"), 1},
            {QStringLiteral("versionNonce"), source.random()},
            {QStringLiteral("isDeleted"), false},
            {QStringLiteral("boundElements"), QJsonArray()},
            {QStringLiteral("updated"), source.nowMillis()},
            {QStringLiteral("link"), QJsonValue::Null},
            {QStringLiteral("locked"), false}};
}

struct PaletteEntry {
    const char* background;
    const char* stroke;
};
constexpr PaletteEntry kPalette[] = {{"#e7f5ff", "#1971c2"}, {"#ebfbee", "#2f9e44"}, {"#fff9db", "#f08c00"},
                                     {"#f3f0ff", "#7048e8"}, {"#fff0f6", "#c2255c"}, {"#e6fcf5", "#0ca678"}};

QJsonObject binding(const QString& elementId)
{
    return {{QStringLiteral("elementId"), elementId}, {QStringLiteral("focus"), 0}, {QStringLiteral("gap"), 4}};
}

QJsonObject boundEntry(const QString& type, const QString& id) { return {{QStringLiteral("type"), type}, {QStringLiteral("id"), id}}; }
}

QJsonObject DiagramSpec::shapeElement(const QString& id, NodeShape shape, const QString& boundTextId, int colorIndex, const Rect& rect,
                                      const SceneSource& source)
{
    const QString type = shape == NodeShape::ellipse ? QStringLiteral("ellipse") : shape == NodeShape::diamond ? QStringLiteral("diamond") : QStringLiteral("rectangle");
    QJsonObject e = baseElement(id, type, rect, source);
    const PaletteEntry& colours = kPalette[((colorIndex % 6) + 6) % 6];
    e.insert(QStringLiteral("backgroundColor"), QLatin1String(colours.background));
    e.insert(QStringLiteral("strokeColor"), QLatin1String(colours.stroke));
    e.insert(QStringLiteral("fillStyle"), QStringLiteral("solid"));
    e.insert(QStringLiteral("boundElements"), QJsonArray{boundEntry(QStringLiteral("text"), boundTextId)});
    return e;
}

QJsonObject DiagramSpec::textElement(const QString& id, const QString& text, const std::optional<QString>& containerId, const Rect& rect,
                                     const SceneSource& source)
{
    QJsonObject e = baseElement(id, QStringLiteral("text"), rect, source);
    e.insert(QStringLiteral("text"), text);
    e.insert(QStringLiteral("originalText"), text);
    e.insert(QStringLiteral("fontSize"), 20);
    e.insert(QStringLiteral("fontFamily"), 1);
    e.insert(QStringLiteral("textAlign"), containerId ? QStringLiteral("center") : QStringLiteral("left"));
    e.insert(QStringLiteral("verticalAlign"), QStringLiteral("middle"));
    e.insert(QStringLiteral("lineHeight"), 1.25);
    e.insert(QStringLiteral("containerId"), containerId ? QJsonValue(*containerId) : QJsonValue(QJsonValue::Null));
    return e;
}

DiagramSpec::Rect DiagramSpec::elementRect(const QString& id, const QJsonArray& elements)
{
    for (const QJsonValue& v : elements) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("id")).toString() != id)
            continue;
        const QJsonValue x = e.value(QStringLiteral("x")), y = e.value(QStringLiteral("y")), w = e.value(QStringLiteral("width")),
                         h = e.value(QStringLiteral("height"));
        if (!x.isDouble() || !y.isDouble() || !w.isDouble() || !h.isDouble())
            break;
        return {x.toDouble(), y.toDouble(), w.toDouble(), h.toDouble()};
    }
    return {0, 0, 180, 90};
}

DiagramSpec::Point DiagramSpec::boundaryPoint(const Rect& a, const Rect& b)
{
    const Point c{a.x + a.width / 2, a.y + a.height / 2};
    const double dx = b.x + b.width / 2 - c.x, dy = b.y + b.height / 2 - c.y;
    if (dx == 0 && dy == 0)
        return c;
    double t;
    if (dx != 0) {
        t = (a.width / 2) / std::fabs(dx);
        if (dy != 0) {
            const double ty = (a.height / 2) / std::fabs(dy);
            if (ty < t)
                t = ty;
        }
    } else {
        t = (a.height / 2) / std::fabs(dy);
    }
    return {c.x + dx * t, c.y + dy * t};
}

std::pair<QJsonObject, std::optional<QJsonObject>> DiagramSpec::arrowElement(const QString& id, const QString& fromId, const QString& toId,
                                                                              const std::optional<QString>& label, const QJsonArray& elements,
                                                                              const SceneSource& source)
{
    const Rect from = elementRect(fromId, elements), to = elementRect(toId, elements);
    const Point start = boundaryPoint(from, to), end = boundaryPoint(to, from);
    const double width = end.x - start.x, height = end.y - start.y;
    QJsonObject arrow = baseElement(id, QStringLiteral("arrow"), {start.x, start.y, width, height}, source);
    arrow.insert(QStringLiteral("points"), QJsonArray{QJsonArray{0, 0}, QJsonArray{width, height}});
    arrow.insert(QStringLiteral("lastCommittedPoint"), QJsonValue::Null);
    arrow.insert(QStringLiteral("startArrowhead"), QJsonValue::Null);
    arrow.insert(QStringLiteral("endArrowhead"), QStringLiteral("arrow"));
    arrow.insert(QStringLiteral("startBinding"), binding(fromId));
    arrow.insert(QStringLiteral("endBinding"), binding(toId));
    const double length = std::sqrt(width * width + height * height);
    if (!label || label->isEmpty() || !(length >= 90))
        return {arrow, std::nullopt};
    const QString labelId = id + QStringLiteral("_label");
    const double midX = (start.x + end.x) / 2, midY = (start.y + end.y) / 2;
    const Rect box{midX - (height / length) * 18 - 40, midY + (width / length) * 18 - 12, 80, 24};
    QJsonObject text = textElement(labelId, *label, id, box, source);
    text.insert(QStringLiteral("textAlign"), QStringLiteral("center"));
    arrow.insert(QStringLiteral("boundElements"), QJsonArray{boundEntry(QStringLiteral("text"), labelId)});
    return {arrow, text};
}

void DiagramSpec::addBoundElement(const QString& id, const QString& type, const QString& targetId, QJsonArray& elements)
{
    for (qsizetype i = 0; i < elements.size(); ++i) {
        QJsonObject e = elements[i].toObject();
        if (e.value(QStringLiteral("id")).toString() != targetId)
            continue;
        QJsonArray bound = e.value(QStringLiteral("boundElements")).toArray();
        bound.append(boundEntry(type, id));
        e.insert(QStringLiteral("boundElements"), bound);
        elements[i] = e;
        return;
    }
}

// ---- the scene --------------------------------------------------------------------------------

namespace {
QJsonObject envelope(const QJsonArray& elements)
{
    return {{QStringLiteral("type"), QStringLiteral("excalidraw")},
            {QStringLiteral("version"), 2},
            {QStringLiteral("source"), QStringLiteral("quorvel")},
            {QStringLiteral("elements"), elements},
            {QStringLiteral("appState"), QJsonObject{{QStringLiteral("viewBackgroundColor"), QStringLiteral("#ffffff")},
                                                     {QStringLiteral("gridSize"), QJsonValue::Null}}},
            {QStringLiteral("files"), QJsonObject()}};
}

/// The first of `base`, `base_2`, `base_3`, ... none of whose ids (made by `ids`) is taken
/// yet; its ids are taken from then on.
QString freeName(const QString& base, const std::function<QStringList(const QString&)>& ids, QSet<QString>& taken)
{
    QString name = base;
    for (int n = 2;; ++n) {
        const QStringList wanted = ids(name);
        if (std::none_of(wanted.begin(), wanted.end(), [&](const QString& id) { return taken.contains(id); })) {
            for (const QString& id : wanted)
                taken.insert(id);
            return name;
        }
        name = base + QStringLiteral("_%1").arg(n);
    }
}
}

QByteArray DiagramSpec::emptyScene()
{
    if (auto bytes = RecordJson::encode(envelope({})))
        return *bytes;
    return QByteArrayLiteral("{}");
}

QByteArray DiagramSpec::excalidrawScene() const { return excalidrawScene(SceneSource::system()); }

QByteArray DiagramSpec::excalidrawScene(const SceneSource& source) const
{
    QHash<QString, Node> byKey;
    const QStringList keys = nodeKeys(nodes, &byKey);
    const QHash<QString, Point> positions = autoLayout(keys, byKey, edges);
    QSet<QString> taken;
    QHash<QString, QString> attachTo;
    QJsonArray elements;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Node& node = byKey[keys[i]];
        const Point at = positions.value(keys[i]);
        const Rect rect{at.x, at.y, node.width.value_or(labelWidth(node.label)), node.height.value_or(90)};
        const NodeShape shape = node.shape.value_or(NodeShape::box);
        // The cleaned key, made unique among the ids of this scene.
        const QString cleaned = elementID(QString(), keys[i]).mid(1);
        if (shape == NodeShape::text) {
            const QString name = freeName(cleaned, [](const QString& n) { return QStringList{QStringLiteral("text_") + n}; }, taken);
            const QString id = QStringLiteral("text_") + name;
            elements.append(textElement(id, node.label, std::nullopt, rect, source));
            attachTo.insert(keys[i], id);
            continue;
        }
        const QString name = freeName(cleaned, [](const QString& n) { return QStringList{QStringLiteral("node_") + n, QStringLiteral("nodetext_") + n}; }, taken);
        const QString shapeId = QStringLiteral("node_") + name, textId = QStringLiteral("nodetext_") + name;
        elements.append(shapeElement(shapeId, shape, textId, int(i % 6), rect, source));
        elements.append(textElement(textId, node.label, shapeId, rect, source));
        attachTo.insert(keys[i], shapeId);
    }
    for (const Edge& edge : edges) {
        const QString fromId = attachTo.value(edge.from), toId = attachTo.value(edge.to);
        if (fromId.isEmpty() || toId.isEmpty() || fromId == toId)
            continue;
        const QString cleaned = elementID(QString(), edge.from + QStringLiteral("->") + edge.to).mid(1);
        const QString name = freeName(cleaned, [](const QString& n) {
            return QStringList{QStringLiteral("arrow_") + n, QStringLiteral("arrow_") + n + QStringLiteral("_label")};
        }, taken);
        const QString arrowId = QStringLiteral("arrow_") + name;
        const auto [arrow, label] = arrowElement(arrowId, fromId, toId, edge.label, elements, source);
        elements.append(arrow);
        if (label)
            elements.append(*label);
        addBoundElement(arrowId, QStringLiteral("arrow"), fromId, elements);
        addBoundElement(arrowId, QStringLiteral("arrow"), toId, elements);
    }
    if (auto bytes = RecordJson::encode(envelope(elements)))
        return *bytes;
    return emptyScene();
}
