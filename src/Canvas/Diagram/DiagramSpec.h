#pragma once
// A concept diagram as the language model describes it (nodes with a label and an optional
// shape and geometry, directed edges with an optional label), and the scene of the diagram
// editor made from it: a shape with bound text per node (free text for a "text" node), an arrow
// bound to its two ends per edge, nodes without a position laid out as hubs with rings of their
// neighbours and a grid for the rest.
//
// Element ids come from the node keys and edge ends with everything that is not a letter, mark
// or digit replaced; keys that clean alike, and repeated edges, get "_2", "_3", ... so that every
// id of a scene is its own. Random seeds and the time stamps come from a `SceneSource`.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

struct DiagramSpec {
    enum class NodeShape { box, ellipse, diamond, text };
    static QString rawValue(NodeShape shape);
    static std::optional<NodeShape> shapeFromRawValue(const QString& raw);

    struct Node {
        QString id;
        QString label;
        std::optional<NodeShape> shape;
        std::optional<double> x, y, width, height;
    };
    struct Edge {
        QString from, to; ///< node keys
        std::optional<QString> label;
    };

    QList<Node> nodes;
    QList<Edge> edges;

    QJsonObject toJson() const;
    /// Strict: both lists required; a node needs its id and label, an edge its ends; a shape
    /// outside the four names fails the whole spec.
    static std::optional<DiagramSpec> fromJson(const QJsonObject& object);

    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };

    /// What a scene takes from outside: random numbers in 1 … 2000000000 for the elements' seeds
    /// and nonces, and milliseconds since 1970 for their time stamps (read per element).
    struct SceneSource {
        std::function<qint64()> random;
        std::function<qint64()> nowMillis;
        /// The system's random generator and the shared clock.
        static SceneSource system();
    };

    /// The scene as compact JSON; the empty scene should it hold a number JSON cannot carry.
    QByteArray excalidrawScene() const;
    QByteArray excalidrawScene(const SceneSource& source) const;
    /// The scene envelope without elements.
    static QByteArray emptyScene();

    // ---- the steps of the conversion ---------------------------------------------------------
    /// prefix + "_" + the key with every scalar that is no letter, mark or digit made "_", cut
    /// to 48 characters.
    static QString elementID(const QString& prefix, const QString& key);
    /// The node keys in spec order (the id, or "n" + index for an empty id), a key seen before
    /// skipped together with its node.
    static QStringList nodeKeys(const QList<Node>& nodes, QHash<QString, Node>* byKey = nullptr);
    /// Label width: 8.5 per character + 48, within 140 … 300.
    static double labelWidth(const QString& label);
    static QHash<QString, Point> autoLayout(const QStringList& keys, const QHash<QString, Node>& nodes, const QList<Edge>& edges);
    static QJsonObject shapeElement(const QString& id, NodeShape shape, const QString& boundTextId, int colorIndex, const Rect& rect,
                                    const SceneSource& source);
    static QJsonObject textElement(const QString& id, const QString& text, const std::optional<QString>& containerId, const Rect& rect,
                                   const SceneSource& source);
    /// The arrow between two elements of the list and, when its label is shown, the label.
    static std::pair<QJsonObject, std::optional<QJsonObject>> arrowElement(const QString& id, const QString& fromId, const QString& toId,
                                                                            const std::optional<QString>& label, const QJsonArray& elements,
                                                                            const SceneSource& source);
    /// The first element with that id; (0, 0, 180, 90) when none or its geometry is not numbers.
    static Rect elementRect(const QString& id, const QJsonArray& elements);
    /// Where the line from the centre of `a` towards the centre of `b` leaves `a`.
    static Point boundaryPoint(const Rect& a, const Rect& b);
    /// Appends {"type": type, "id": id} to the bound elements of the first element with `targetId`.
    static void addBoundElement(const QString& id, const QString& type, const QString& targetId, QJsonArray& elements);
};
