#pragma once
// The JSON objects the study prompts ask the language model for. Keys equal the field names; a
// required key that is missing or of the wrong type fails the whole answer, optional ones may be
// missing or null, unknown keys are ignored.

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

/// {"questions": [{"prompt", "options", "correctIndex", "explanation"}]}
struct QuizPayload {
    struct Q {
        QString prompt;
        QStringList options;
        qint64 correctIndex = 0;
        QString explanation;
    };
    QList<Q> questions;
    static std::optional<QuizPayload> fromJson(const QJsonObject& object);
};

/// {"cards": [{"front", "back", "tag"?}]}
struct FlashcardsPayload {
    struct C {
        QString front, back;
        std::optional<QString> tag;
    };
    QList<C> cards;
    static std::optional<FlashcardsPayload> fromJson(const QJsonObject& object);
};

/// {"root": {"label", "children": [...]}}; a leaf carries an empty "children".
struct MindMapPayload {
    struct N {
        QString label;
        QList<N> children;
        static std::optional<N> fromJson(const QJsonObject& object);
    };
    N root;
    static std::optional<MindMapPayload> fromJson(const QJsonObject& object);
};

/// One typed block of a canvas answer; every field optional.
struct RawBlock {
    struct CompRow {
        QString aspect, a, b;
    };
    struct TStep {
        QString label, detail;
    };
    struct QAPair {
        QString question, answer;
    };
    std::optional<QString> type, content;
    std::optional<QStringList> items;
    std::optional<QString> labelA, labelB;
    std::optional<QList<CompRow>> rows;
    std::optional<QList<TStep>> steps;
    std::optional<QList<QAPair>> pairs;
    std::optional<QString> label, value, unit;
    std::optional<double> score, maxScore;
    std::optional<QString> style, text;

    /// The block's height on a generated canvas, in points, by its type and entry count.
    double estimatedHeight() const;
    static std::optional<RawBlock> fromJson(const QJsonObject& object);
};

/// {"canvasTitle"?, "shells": [{"title", "blocks": [...]}]}: a built or restructured canvas.
struct CanvasPayload {
    struct Shell {
        QString title;
        QList<RawBlock> blocks;
    };
    std::optional<QString> canvasTitle;
    QList<Shell> shells;
    static std::optional<CanvasPayload> fromJson(const QJsonObject& object);
};

/// {"title", "blocks": [{"content"}]}: an expanded section (the title is read, not used).
struct ShellResult {
    struct BlockDraft {
        QString content;
    };
    QString title;
    QList<BlockDraft> blocks;
    static std::optional<ShellResult> fromJson(const QJsonObject& object);
};
