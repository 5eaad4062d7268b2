#pragma once
// The classic spatial canvas of a note, kept in its tool-output dictionary under
// "dynamicCanvas": titled sections (shells) holding typed content blocks, arrows between nodes,
// all in one flat node list, and the files imported into it. Unlike the study records every
// member has a default: a missing or null member reads as its default, a member of the wrong
// type fails the whole canvas. A block type this build does not know reads as `unknown`.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

struct CanvasAttachment {
    QString id;
    QString originalFilename;
    QString fileExtension; ///< lower case, without the dot
    qint64 fileSizeBytes = 0;
    QDateTime importedAt;
    /// Where the stored copy lies, relative to the synced documents folder; none: no copy.
    std::optional<QString> ubiquityRelativePath;

    QJsonObject toJson() const;
    static std::optional<CanvasAttachment> fromJson(const QJsonObject& object);
};

struct TranscriptionDynamicCanvas {
    enum class NodeKind { shell, block, section, arrow };
    enum class BlockType { text, image, code, table, numberedList, comparison, timeline, qa, metric, callout, unknown };

    static QString rawValue(NodeKind kind);
    static std::optional<NodeKind> nodeKindFromRawValue(const QString& raw);
    static QString rawValue(BlockType type);
    /// The block type of a name; `unknown` for any other text.
    static BlockType blockTypeFromRawValue(const QString& raw);

    struct CanvasFrame {
        double x = 0, y = 0, w = 0, h = 0; ///< top-left corner (y down), width and height
        bool operator==(const CanvasFrame& other) const { return x == other.x && y == other.y && w == other.w && h == other.h; }
        QJsonObject toJson() const;
        static std::optional<CanvasFrame> fromJson(const QJsonObject& object);
    };

    struct CanvasNode {
        QString id;
        NodeKind kind = NodeKind::block;
        std::optional<QString> parentID; ///< the shell holding this node
        QStringList childIDs;            ///< a shell's nodes, in display order
        qint64 sortOrder = 0;
        CanvasFrame frame;
        QString title;
        BlockType blockType = BlockType::text;
        QString content;
        std::optional<QByteArray> blockPayload; ///< the JSON bytes of the payload `blockType` names
        std::optional<QString> fromID, toID;    ///< an arrow's ends

        /// Nodes are the same node when their ids are equal.
        bool operator==(const CanvasNode& other) const { return id == other.id; }
        QJsonObject toJson() const;
        static std::optional<CanvasNode> fromJson(const QJsonObject& object);
    };

    static constexpr qint64 currentSchemaVersion = 2;
    qint64 schemaVersion = currentSchemaVersion;
    QList<CanvasNode> nodes;
    QDateTime generatedAt;
    QDateTime lastEditedAt;
    QList<CanvasAttachment> attachments;
    QString title;

    QJsonObject toJson() const;
    /// Missing dates read as `now` (the shared clock's moment by default).
    static std::optional<TranscriptionDynamicCanvas> fromJson(const QJsonObject& object, const QDateTime& now);
    static std::optional<TranscriptionDynamicCanvas> fromJson(const QJsonObject& object);
};
