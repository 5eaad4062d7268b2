#include "Study/Records/TranscriptionDynamicCanvas.h"

#include "Platform/Clock.h"
#include "Platform/JsonCodec.h"
#include "Study/Records/RecordJson.h"

#include <QUuid>

using RecordJson::Reader;
using Canvas = TranscriptionDynamicCanvas;

// ---- names ------------------------------------------------------------------------------------

namespace {
const QList<std::pair<Canvas::NodeKind, QString>>& kindNames()
{
    static const QList<std::pair<Canvas::NodeKind, QString>> names{
        {Canvas::NodeKind::shell, QStringLiteral("shell")},
        {Canvas::NodeKind::block, QStringLiteral("block")},
        {Canvas::NodeKind::section, QStringLiteral("section")},
        {Canvas::NodeKind::arrow, QStringLiteral("arrow")},
    };
    return names;
}

const QList<std::pair<Canvas::BlockType, QString>>& typeNames()
{
    static const QList<std::pair<Canvas::BlockType, QString>> names{
        {Canvas::BlockType::text, QStringLiteral("text")},
        {Canvas::BlockType::image, QStringLiteral("image")},
        {Canvas::BlockType::code, QStringLiteral("code")},
        {Canvas::BlockType::table, QStringLiteral("table")},
        {Canvas::BlockType::numberedList, QStringLiteral("numberedList")},
        {Canvas::BlockType::comparison, QStringLiteral("comparison")},
        {Canvas::BlockType::timeline, QStringLiteral("timeline")},
        {Canvas::BlockType::qa, QStringLiteral("qa")},
        {Canvas::BlockType::metric, QStringLiteral("metric")},
        {Canvas::BlockType::callout, QStringLiteral("callout")},
        {Canvas::BlockType::unknown, QStringLiteral("unknown")},
    };
    return names;
}

template <class E>
QString nameOf(const QList<std::pair<E, QString>>& names, E value)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    return {};
}
}

QString Canvas::rawValue(NodeKind kind) { return nameOf(kindNames(), kind); }
QString Canvas::rawValue(BlockType type) { return nameOf(typeNames(), type); }

std::optional<Canvas::NodeKind> Canvas::nodeKindFromRawValue(const QString& raw)
{
    for (const auto& [kind, name] : kindNames())
        if (name == raw)
            return kind;
    return std::nullopt;
}

Canvas::BlockType Canvas::blockTypeFromRawValue(const QString& raw)
{
    for (const auto& [type, name] : typeNames())
        if (name == raw)
            return type;
    return BlockType::unknown;
}

// ---- attachment -------------------------------------------------------------------------------

QJsonObject CanvasAttachment::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("originalFilename"), originalFilename},
                  {QStringLiteral("fileExtension"), fileExtension},
                  {QStringLiteral("fileSizeBytes"), fileSizeBytes},
                  {QStringLiteral("importedAt"), RecordJson::dateValue(importedAt)}};
    if (ubiquityRelativePath)
        o.insert(QStringLiteral("ubiquityRelativePath"), *ubiquityRelativePath);
    return o;
}

std::optional<CanvasAttachment> CanvasAttachment::fromJson(const QJsonObject& object)
{
    Reader r(object);
    CanvasAttachment a{r.string(QStringLiteral("id")), r.string(QStringLiteral("originalFilename")),
                       r.string(QStringLiteral("fileExtension")), r.integer(QStringLiteral("fileSizeBytes")),
                       r.date(QStringLiteral("importedAt")), r.optionalString(QStringLiteral("ubiquityRelativePath"))};
    if (!r.ok())
        return std::nullopt;
    return a;
}

// ---- frame and node ---------------------------------------------------------------------------

QJsonObject Canvas::CanvasFrame::toJson() const
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("w"), w}, {QStringLiteral("h"), h}};
}

std::optional<Canvas::CanvasFrame> Canvas::CanvasFrame::fromJson(const QJsonObject& object)
{
    Reader r(object);
    CanvasFrame f{r.number(QStringLiteral("x")), r.number(QStringLiteral("y")), r.number(QStringLiteral("w")), r.number(QStringLiteral("h"))};
    if (!r.ok())
        return std::nullopt;
    return f;
}

QJsonObject Canvas::CanvasNode::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), rawValue(kind)},
                  {QStringLiteral("childIDs"), RecordJson::stringArray(childIDs)},
                  {QStringLiteral("sortOrder"), sortOrder},
                  {QStringLiteral("frame"), frame.toJson()},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("blockType"), rawValue(blockType)},
                  {QStringLiteral("content"), content}};
    if (parentID)
        o.insert(QStringLiteral("parentID"), *parentID);
    if (blockPayload)
        o.insert(QStringLiteral("blockPayload"), RecordJson::bytesValue(*blockPayload));
    if (fromID)
        o.insert(QStringLiteral("fromID"), *fromID);
    if (toID)
        o.insert(QStringLiteral("toID"), *toID);
    return o;
}

std::optional<Canvas::CanvasNode> Canvas::CanvasNode::fromJson(const QJsonObject& object)
{
    Reader r(object);
    CanvasNode node;
    node.id = r.optionalString(QStringLiteral("id")).value_or(JsonCodec::uuidText(QUuid::createUuid()));
    if (auto kind = r.optionalString(QStringLiteral("kind"))) {
        const std::optional<NodeKind> known = nodeKindFromRawValue(*kind);
        if (!known)
            return std::nullopt;
        node.kind = *known;
    }
    node.parentID = r.optionalString(QStringLiteral("parentID"));
    node.childIDs = r.optionalStrings(QStringLiteral("childIDs")).value_or(QStringList());
    node.sortOrder = r.optionalInteger(QStringLiteral("sortOrder")).value_or(0);
    if (auto frame = r.optionalObject(QStringLiteral("frame"))) {
        const std::optional<CanvasFrame> read = CanvasFrame::fromJson(*frame);
        if (!read)
            return std::nullopt;
        node.frame = *read;
    }
    node.title = r.optionalString(QStringLiteral("title")).value_or(QString());
    if (auto type = r.optionalString(QStringLiteral("blockType")))
        node.blockType = blockTypeFromRawValue(*type);
    node.content = r.optionalString(QStringLiteral("content")).value_or(QString());
    node.blockPayload = r.optionalBytes(QStringLiteral("blockPayload"));
    node.fromID = r.optionalString(QStringLiteral("fromID"));
    node.toID = r.optionalString(QStringLiteral("toID"));
    if (!r.ok())
        return std::nullopt;
    return node;
}

// ---- canvas -----------------------------------------------------------------------------------

QJsonObject Canvas::toJson() const
{
    QJsonArray nodeList, attachmentList;
    for (const CanvasNode& node : nodes)
        nodeList.append(node.toJson());
    for (const CanvasAttachment& attachment : attachments)
        attachmentList.append(attachment.toJson());
    return {{QStringLiteral("schemaVersion"), schemaVersion},
            {QStringLiteral("nodes"), nodeList},
            {QStringLiteral("generatedAt"), RecordJson::dateValue(generatedAt)},
            {QStringLiteral("lastEditedAt"), RecordJson::dateValue(lastEditedAt)},
            {QStringLiteral("attachments"), attachmentList},
            {QStringLiteral("title"), title}};
}

std::optional<Canvas> Canvas::fromJson(const QJsonObject& object, const QDateTime& now)
{
    Reader r(object);
    Canvas canvas;
    canvas.schemaVersion = r.optionalInteger(QStringLiteral("schemaVersion")).value_or(currentSchemaVersion);
    if (auto list = r.optionalArray(QStringLiteral("nodes")))
        canvas.nodes = r.objectsOf<CanvasNode>(*list, &CanvasNode::fromJson);
    canvas.generatedAt = r.optionalDate(QStringLiteral("generatedAt")).value_or(now);
    canvas.lastEditedAt = r.optionalDate(QStringLiteral("lastEditedAt")).value_or(now);
    if (auto list = r.optionalArray(QStringLiteral("attachments")))
        canvas.attachments = r.objectsOf<CanvasAttachment>(*list, &CanvasAttachment::fromJson);
    canvas.title = r.optionalString(QStringLiteral("title")).value_or(QString());
    if (!r.ok())
        return std::nullopt;
    return canvas;
}

std::optional<Canvas> Canvas::fromJson(const QJsonObject& object) { return fromJson(object, Clock::shared().now()); }
