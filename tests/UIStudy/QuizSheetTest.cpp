// The quiz sheet on stored quizzes: answering locks and marks at once and is written into the
// note, reports take a question out (the position stays on the question that followed), the
// results and their bands, retaking, and reopening with the stored answers.

#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/QuizSheetView.h"

#include "StudyScreenWorld.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {
struct QuizFixture {
    StudyScreenWorld world;
    qint64 id;
    std::unique_ptr<QuizSheetView> sheet;
    explicit QuizFixture(int questions)
        : id(world.note([&](Meeting& m) {
              if (questions >= 0)
                  (void)m.setToolOutput(ScriptedStudyService::sampleQuiz(questions), ToolID::quiz);
          }))
    {
        reopen();
    }
    void reopen()
    {
        sheet = std::make_unique<QuizSheetView>(id, world.services());
        settleStudy();
    }
    TranscriptionQuiz stored() const { return *world.notes.read(id).toolOutput<TranscriptionQuiz>(ToolID::quiz); }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        for (T* w : sheet->findChildren<T*>(name))
            if (!w->isHidden() && !w->property("_dead").toBool())
                return w;
        return nullptr;
    }
    QList<OptionRow*> options() const { return sheet->findChildren<OptionRow*>(); }
    QString position() const { return find<QLabel>("quizPosition") ? find<QLabel>("quizPosition")->text() : QString(); }
    QString prompt() const { return find<QLabel>("quizPrompt") ? find<QLabel>("quizPrompt")->text() : QString(); }
};
}

TEST(QuizSheet, NoQuizShowsTheEmptyBody)
{
    QuizFixture f(-1);
    EXPECT_TRUE(f.find("quizEmpty"));
    EXPECT_FALSE(f.find("quizPosition"));
    EXPECT_FALSE(f.find("quizProgress"));
    QuizFixture none(0);
    EXPECT_TRUE(none.find("quizEmpty"));
}

TEST(QuizSheet, AnsweringMarksLocksAndWritesAtOnce)
{
    QuizFixture f(5);
    EXPECT_EQ(f.position(), "Question 1 of 5");
    EXPECT_FALSE(f.find("quizBack"));
    ASSERT_TRUE(f.find("quizNext"));
    f.sheet->goTo(1);
    settleStudy();
    EXPECT_EQ(f.position(), "Question 2 of 5");
    // Question 2's right answer is B; choose D.
    f.sheet->selectOption(3);
    settleStudy();
    EXPECT_EQ(f.stored().questions[1].userAnswerIndex, 3) << "written into the note at once";
    const QList<OptionRow*> rows = f.options();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1]->trailingSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(rows[3]->trailingSymbol(), "xmark.circle.fill");
    EXPECT_EQ(rows[0]->trailingSymbol(), "");
    EXPECT_EQ(rows[0]->markColor().alpha(), 0);
    for (OptionRow* row : rows)
        EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(f.find("quizExplanation")) << "closed until asked";
    f.sheet->selectOption(0);
    EXPECT_EQ(f.stored().questions[1].userAnswerIndex, 3) << "an answer is final";
    f.sheet->toggleExplanation();
    settleStudy();
    EXPECT_TRUE(f.find("quizExplanation"));
    EXPECT_EQ(f.find<SymbolButton>("quizExplanationToggle")->text(), "Hide explanation");
    f.sheet->goTo(2);
    f.sheet->goTo(1);
    settleStudy();
    EXPECT_FALSE(f.sheet->isShowingExplanation()) << "moving closes it";
    EXPECT_FALSE(f.options()[1]->isEnabled()) << "the marks stay";

    // The progress bar: the shown question in the accent colour, a wrong answer red, the rest faint.
    const QList<QColor> colors = f.sheet->segmentColors();
    ASSERT_EQ(colors.size(), 5);
    EXPECT_EQ(colors[1], Color::accent());
    f.sheet->goTo(4);
    EXPECT_EQ(f.sheet->segmentColors()[1], Theme::themeError());
    EXPECT_LT(f.sheet->segmentColors()[0].alphaF(), 0.5);
    EXPECT_EQ(f.find("quizProgress")->width(), 5 * 38 + 4 * 4);
    // Last question with an earlier one unanswered: neither "Next" nor "See results".
    settleStudy();
    EXPECT_FALSE(f.find("quizNext"));
    EXPECT_FALSE(f.find("quizSeeResults"));
}

TEST(QuizSheet, ReportsTakeQuestionsOut)
{
    QuizFixture f(5);
    f.sheet->goTo(1);
    f.sheet->selectOption(1);
    f.sheet->reportCurrent();
    settleStudy();
    EXPECT_TRUE(f.stored().questions[1].wasReportedWrong);
    EXPECT_EQ(f.position(), "Question 2 of 4");
    EXPECT_EQ(f.prompt(), ScriptedStudyService::sampleQuiz().questions[2].prompt) << "the question that followed";
    EXPECT_EQ(f.sheet->score().total, 0) << "the reported answer counts nowhere";
    // Reporting the last shows the new last one.
    f.sheet->goTo(3);
    f.sheet->selectOption(0);
    f.sheet->reportCurrent();
    settleStudy();
    EXPECT_EQ(f.position(), "Question 3 of 3");
    EXPECT_EQ(f.prompt(), ScriptedStudyService::sampleQuiz().questions[3].prompt);

    QuizFixture single(1);
    single.sheet->selectOption(0);
    settleStudy();
    EXPECT_FALSE(single.find("quizBack"));
    EXPECT_FALSE(single.find("quizNext"));
    EXPECT_TRUE(single.find("quizSeeResults"));
    single.sheet->reportCurrent();
    settleStudy();
    EXPECT_TRUE(single.find("quizEmpty"));
    single.sheet->retake();
    settleStudy();
    EXPECT_TRUE(single.find("quizEmpty")) << "a retake does not bring a reported question back";
}

TEST(QuizSheet, ResultsBandsRetakeAndReopen)
{
    EXPECT_EQ(QuizSheetView::percent({2, 3}), 66);
    EXPECT_EQ(QuizSheetView::percent({3, 4}), 75);
    struct Row {
        int percent;
        QColor color;
        const char* message;
    };
    const Row rows[] = {{80, ScreenWidgets::green(), "Great work! \xF0\x9F\x8E\x89"}, {100, ScreenWidgets::green(), "Great work! \xF0\x9F\x8E\x89"},
                        {75, ScreenWidgets::orange(), "Good effort \xE2\x80\x94 review the missed questions."},
                        {60, ScreenWidgets::orange(), "Good effort \xE2\x80\x94 review the missed questions."},
                        {59, Theme::themeError(), "Keep studying \xE2\x80\x94 try the flashcards too."}, {0, Theme::themeError(), "Keep studying \xE2\x80\x94 try the flashcards too."}};
    for (const Row& row : rows) {
        EXPECT_EQ(QuizSheetView::band(row.percent).color, row.color) << row.percent;
        EXPECT_EQ(QuizSheetView::band(row.percent).message, QString::fromUtf8(row.message)) << row.percent;
    }

    // Three right of four counted, a fifth reported: 75 %.
    QuizFixture f(5);
    TranscriptionQuiz::Score kept{1, 9, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
    f.world.notes.store->update(f.id, [&](Meeting& m) {
        auto quiz = *m.toolOutput<TranscriptionQuiz>(ToolID::quiz);
        quiz.lastScore = kept;
        (void)m.setToolOutput(quiz, ToolID::quiz);
    });
    f.reopen();
    const qint64 answers[] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        f.sheet->goTo(i);
        f.sheet->selectOption(answers[i]);
    }
    f.sheet->goTo(4);
    f.sheet->selectOption(0);
    f.sheet->reportCurrent();
    settleStudy();
    ASSERT_TRUE(f.find("quizSeeResults"));
    f.sheet->showResults();
    settleStudy();
    EXPECT_EQ(f.find<QLabel>("quizResultLine")->text(), "3 of 4 correct");
    EXPECT_EQ(f.find<QLabel>("quizBandMessage")->text(), QuizSheetView::band(75).message);
    EXPECT_EQ(f.find("scoreRing")->accessibleName(), "75% score");
    EXPECT_EQ(f.stored().lastScore->total, 9) << "the sheet never writes the score";

    f.sheet->retake();
    settleStudy();
    EXPECT_FALSE(f.sheet->isSubmitted());
    EXPECT_EQ(f.position(), "Question 1 of 4");
    for (const auto& q : f.stored().questions)
        EXPECT_FALSE(q.userAnswerIndex);
    EXPECT_TRUE(f.stored().questions[4].wasReportedWrong);
    EXPECT_EQ(f.stored().lastScore->correct, 1);

    f.sheet->selectOption(0);
    f.reopen();
    EXPECT_EQ(f.position(), "Question 1 of 4");
    EXPECT_FALSE(f.options()[0]->isEnabled()) << "the stored answer shows locked";
    EXPECT_EQ(OptionRow::letter(4), "?");
    EXPECT_EQ(OptionRow::letter(3), "D");
}

TEST(QuizSheet, AWriteThatCannotGoThroughIsShown)
{
    QuizFixture f(2);
    f.world.notes.store->remove(f.id);
    f.sheet->selectOption(0);
    settleStudy();
    EXPECT_EQ(f.sheet->problem(), "This note was deleted, so nothing was saved.");
}
