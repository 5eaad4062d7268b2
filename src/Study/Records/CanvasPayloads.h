#pragma once
// The typed contents of a canvas block, kept as their own JSON bytes in the block's payload:
// a numbered list, a comparison, a timeline, question-answer pairs, a metric and a callout.
// Every member is required unless marked optional. Four of them also render as plain text,
// which generation stores as the block's content beside the payload.

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

struct NumberedListPayload {
    QStringList items;
    /// "1. item" per line.
    QString plainText() const;
    QJsonObject toJson() const;
    static std::optional<NumberedListPayload> fromJson(const QJsonObject& object);
};

struct ComparisonPayload {
    struct Row {
        QString aspect, a, b;
    };
    QString labelA, labelB;
    QList<Row> rows;
    /// "A vs B", a line break, then "• aspect: a | b" per row.
    QString plainText() const;
    QJsonObject toJson() const;
    static std::optional<ComparisonPayload> fromJson(const QJsonObject& object);
};

struct TimelinePayload {
    struct Step {
        QString label, detail;
    };
    QList<Step> steps;
    /// "1. label: detail" per line.
    QString plainText() const;
    QJsonObject toJson() const;
    static std::optional<TimelinePayload> fromJson(const QJsonObject& object);
};

struct QAPayload {
    struct Pair {
        QString question, answer;
    };
    QList<Pair> pairs;
    /// "Q: …" and "A: …" per pair, pairs apart by a blank line.
    QString plainText() const;
    QJsonObject toJson() const;
    static std::optional<QAPayload> fromJson(const QJsonObject& object);
};

struct MetricPayload {
    QString label, value;
    std::optional<QString> unit;
    std::optional<double> score, maxScore;
    QJsonObject toJson() const;
    static std::optional<MetricPayload> fromJson(const QJsonObject& object);
};

struct CalloutPayload {
    QString style; ///< free text; "warning", "tip" and "info" have looks of their own
    QString text;
    QJsonObject toJson() const;
    static std::optional<CalloutPayload> fromJson(const QJsonObject& object);
};
