#pragma once
// The mind map of a note, kept in its tool-output dictionary under "mindMap": one root with
// children in display order, each node with its own id and label; a leaf has no children.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <optional>

struct TranscriptionMindMap {
    struct MindMapNode {
        QString id;
        QString label;
        QList<MindMapNode> children;

        QJsonObject toJson() const;
        static std::optional<MindMapNode> fromJson(const QJsonObject& object);
    };

    MindMapNode root;
    QDateTime generatedAt;
    QString modelUsed;

    QJsonObject toJson() const;
    static std::optional<TranscriptionMindMap> fromJson(const QJsonObject& object);
};
