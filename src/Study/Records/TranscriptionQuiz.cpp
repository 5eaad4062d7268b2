#include "Study/Records/TranscriptionQuiz.h"

#include "Study/Records/RecordJson.h"

using RecordJson::Reader;

QJsonObject TranscriptionQuiz::QuizQuestion::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("prompt"), prompt},
                  {QStringLiteral("options"), RecordJson::stringArray(options)},
                  {QStringLiteral("correctIndex"), correctIndex},
                  {QStringLiteral("explanation"), explanation},
                  {QStringLiteral("wasReportedWrong"), wasReportedWrong}};
    if (userAnswerIndex)
        o.insert(QStringLiteral("userAnswerIndex"), *userAnswerIndex);
    return o;
}

std::optional<TranscriptionQuiz::QuizQuestion> TranscriptionQuiz::QuizQuestion::fromJson(const QJsonObject& object)
{
    Reader r(object);
    QuizQuestion q{r.string(QStringLiteral("id")),
                   r.string(QStringLiteral("prompt")),
                   r.strings(QStringLiteral("options")),
                   r.integer(QStringLiteral("correctIndex")),
                   r.string(QStringLiteral("explanation")),
                   r.optionalInteger(QStringLiteral("userAnswerIndex")),
                   r.boolean(QStringLiteral("wasReportedWrong"))};
    if (!r.ok())
        return std::nullopt;
    return q;
}

QJsonObject TranscriptionQuiz::Score::toJson() const
{
    return {{QStringLiteral("correct"), correct}, {QStringLiteral("total"), total}, {QStringLiteral("takenAt"), RecordJson::dateValue(takenAt)}};
}

std::optional<TranscriptionQuiz::Score> TranscriptionQuiz::Score::fromJson(const QJsonObject& object)
{
    Reader r(object);
    Score s{r.integer(QStringLiteral("correct")), r.integer(QStringLiteral("total")), r.date(QStringLiteral("takenAt"))};
    if (!r.ok())
        return std::nullopt;
    return s;
}

bool TranscriptionQuiz::hasProgress() const
{
    if (lastScore)
        return true;
    return std::any_of(questions.begin(), questions.end(), [](const QuizQuestion& q) { return q.userAnswerIndex || q.wasReportedWrong; });
}

QJsonObject TranscriptionQuiz::toJson() const
{
    QJsonArray list;
    for (const QuizQuestion& q : questions)
        list.append(q.toJson());
    QJsonObject o{{QStringLiteral("questions"), list},
                  {QStringLiteral("generatedAt"), RecordJson::dateValue(generatedAt)},
                  {QStringLiteral("modelUsed"), modelUsed}};
    if (lastScore)
        o.insert(QStringLiteral("lastScore"), lastScore->toJson());
    return o;
}

std::optional<TranscriptionQuiz> TranscriptionQuiz::fromJson(const QJsonObject& object)
{
    Reader r(object);
    TranscriptionQuiz quiz;
    quiz.questions = r.objects<QuizQuestion>(QStringLiteral("questions"), &QuizQuestion::fromJson);
    quiz.generatedAt = r.date(QStringLiteral("generatedAt"));
    quiz.modelUsed = r.string(QStringLiteral("modelUsed"));
    if (auto score = r.optionalObject(QStringLiteral("lastScore"))) {
        quiz.lastScore = Score::fromJson(*score);
        if (!quiz.lastScore)
            r.fail();
    }
    if (!r.ok())
        return std::nullopt;
    return quiz;
}
