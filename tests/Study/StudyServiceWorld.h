#pragma once
// The study generation service over fixed answers: every prompt and token limit it runs is
// recorded, and each run answers with the next fixed answer (or a failure).

#include "Store/Meeting.h"
#include "Study/StudyAIService.h"

#include "TestSupport.h"

#include <QDeadlineTimer>

struct FixedModel {
    QStringList answers;
    std::optional<StudyAIFailure> failure;
    QStringList prompts;
    QList<qint64> limits;
    /// Answers at once (false: on the next turn of the event loop, as the model does).
    bool immediate = false;

    StudyAIService::RunModel run()
    {
        return [this](const QString& prompt, qint64 limit, std::function<void(StudyAIService::ModelAnswer)> done) {
            prompts << prompt;
            limits << limit;
            StudyAIService::ModelAnswer answer = failure ? StudyAIService::ModelAnswer(std::unexpected(*failure))
                                                         : StudyAIService::ModelAnswer(answers.isEmpty() ? QString() : answers.takeFirst());
            if (immediate)
                done(answer);
            else
                QMetaObject::invokeMethod(qApp, [done, answer] { done(answer); }, Qt::QueuedConnection);
        };
    }
};

struct StudyServiceWorld {
    FixedModel model;
    QDateTime now{QDate(2026, 4, 1), QTime(8, 0), Qt::UTC};
    StudyAIService service{StudyAIService::Dependencies{{}, nullptr, model.run(), [this] { return now; }}};

    /// Runs one operation to its end.
    template <class T>
    std::expected<T, StudyAIFailure> wait(const std::function<void(StudyCompletion<T>)>& start)
    {
        std::optional<std::expected<T, StudyAIFailure>> result;
        start([&](std::expected<T, StudyAIFailure> r) { result = std::move(r); });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(20)));
        return result.value_or(std::unexpected(StudyAIFailure(StudyAIError::emptyResponse())));
    }

    static Meeting note(const QString& transcript, const QString& notes = {})
    {
        Meeting m = Meeting::make("Cells", std::nullopt, nullptr, 0);
        m.transcriptText = transcript;
        m.notes = notes;
        return m;
    }
};

inline bool isStudyError(const StudyAIFailure& failure, StudyAIError::Kind kind)
{
    const auto* e = std::get_if<StudyAIError>(&failure);
    return e && e->kind == kind;
}
