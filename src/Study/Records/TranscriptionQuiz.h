#pragma once
// The multiple-choice quiz of a note, kept in its tool-output dictionary under "quiz". A quiz as
// generation makes it has no score, and its questions no answer and no report; the quiz sheet
// records the answers and reports, question by question.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

struct TranscriptionQuiz {
    struct QuizQuestion {
        QString id; ///< identifies the question within its quiz
        QString prompt;
        QStringList options;
        qint64 correctIndex = 0;
        QString explanation;
        std::optional<qint64> userAnswerIndex; ///< none while unanswered
        bool wasReportedWrong = false;

        QJsonObject toJson() const;
        static std::optional<QuizQuestion> fromJson(const QJsonObject& object);
    };

    /// The score of an attempt; nothing in the app sets it, and it is written back as read.
    struct Score {
        qint64 correct = 0;
        qint64 total = 0;
        QDateTime takenAt;

        QJsonObject toJson() const;
        static std::optional<Score> fromJson(const QJsonObject& object);
    };

    QList<QuizQuestion> questions;
    QDateTime generatedAt;
    QString modelUsed;
    std::optional<Score> lastScore;

    /// Whether the user answered or reported a question (or a score is kept): what a new quiz
    /// would throw away.
    bool hasProgress() const;

    QJsonObject toJson() const;
    static std::optional<TranscriptionQuiz> fromJson(const QJsonObject& object);
};
