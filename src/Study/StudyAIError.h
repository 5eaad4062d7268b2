#pragma once
// The study generation service's own failures (the language model's errors pass through as
// they are): an answer that holds no JSON, and one that does not decode, also after repair.

#include <QString>

struct StudyAIError {
    enum class Kind { parseFailed, emptyResponse };
    Kind kind = Kind::emptyResponse;
    /// parseFailed: the description of the underlying error.
    QString underlying;

    static StudyAIError parseFailed(const QString& underlying) { return {Kind::parseFailed, underlying}; }
    static StudyAIError emptyResponse() { return {Kind::emptyResponse, {}}; }
    /// The only underlying error decoding reports.
    static QString incompleteResponseText();

    /// The text the screens show.
    QString errorDescription() const;
    bool operator==(const StudyAIError&) const = default;
};
