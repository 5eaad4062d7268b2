#include "Study/Records/TranscriptionMindMap.h"

#include "Study/Records/RecordJson.h"

using RecordJson::Reader;
using MindMapNode = TranscriptionMindMap::MindMapNode;

QJsonObject MindMapNode::toJson() const
{
    QJsonArray list;
    for (const MindMapNode& child : children)
        list.append(child.toJson());
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("children"), list}};
}

std::optional<MindMapNode> MindMapNode::fromJson(const QJsonObject& object)
{
    Reader r(object);
    MindMapNode node;
    node.id = r.string(QStringLiteral("id"));
    node.label = r.string(QStringLiteral("label"));
    node.children = r.objects<MindMapNode>(QStringLiteral("children"), &MindMapNode::fromJson);
    if (!r.ok())
        return std::nullopt;
    return node;
}

QJsonObject TranscriptionMindMap::toJson() const
{
    return {{QStringLiteral("root"), root.toJson()},
            {QStringLiteral("generatedAt"), RecordJson::dateValue(generatedAt)},
            {QStringLiteral("modelUsed"), modelUsed}};
}

std::optional<TranscriptionMindMap> TranscriptionMindMap::fromJson(const QJsonObject& object)
{
    Reader r(object);
    TranscriptionMindMap map;
    std::optional<MindMapNode> root = MindMapNode::fromJson(r.object(QStringLiteral("root")));
    map.generatedAt = r.date(QStringLiteral("generatedAt"));
    map.modelUsed = r.string(QStringLiteral("modelUsed"));
    if (!r.ok() || !root)
        return std::nullopt;
    map.root = std::move(*root);
    return map;
}
