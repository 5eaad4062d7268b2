// The Study tab on a scripted study service: the four cards by what the note holds, the source
// check, the one generation of a note at a time, "Generate all" in its order, the due badge on
// a fake clock, asking before a regeneration throws progress away, and results that come after
// the tab (or the note) went.

#include "Study/Records/TranscriptionDynamicCanvas.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/FlashcardsSheetView.h"
#include "UI/Study/QuizSheetView.h"
#include "UI/Study/StudyToolsPanel.h"
#include "UI/Study/StudyWidgets.h"

#include "StudyScreenWorld.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {
TranscriptionDynamicCanvas classicCanvas()
{
    TranscriptionDynamicCanvas canvas;
    canvas.generatedAt = canvas.lastEditedAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    return canvas;
}

struct PanelFixture {
    StudyScreenWorld world;
    qint64 id;
    std::unique_ptr<StudyToolsPanel> panel;
    explicit PanelFixture(const std::function<void(Meeting&)>& change = {}) : id(world.note(change))
    {
        panel = std::make_unique<StudyToolsPanel>(id, world.services());
    }
    StudyToolCard* card(ToolID tool) const { return panel->card(tool); }
    Meeting note() const { return world.notes.read(id); }
};

/// The action a card shows now, as a person reads it.
QStringList actions(StudyToolCard* card)
{
    QStringList out;
    if (!card->generatingLabel()->isHidden())
        out << card->generatingLabel()->text();
    if (!card->openButton()->isHidden())
        out << "Open";
    if (!card->generateButton()->isHidden())
        out << "[" + card->generateButton()->text() + "]";
    if (!card->regenerateButton()->isHidden())
        out << "regenerate";
    if (!card->secondaryButton()->isHidden())
        out << "classic";
    return out;
}
}

TEST(StudyToolsPanel, CardsFollowWhatTheNoteHolds)
{
    PanelFixture f;
    for (ToolID tool : {ToolID::quiz, ToolID::flashcards, ToolID::mindMap})
        EXPECT_EQ(actions(f.card(tool)), QStringList{"[Generate]"}) << ToolIDs::rawValue(tool).toStdString();
    EXPECT_EQ(actions(f.card(ToolID::excalidraw)), QStringList{"[Generate]"});
    EXPECT_FALSE(f.card(ToolID::flashcards)->badge());
    EXPECT_FALSE(f.panel->generateAllButton()->isHidden());
    EXPECT_TRUE(f.panel->banner()->isHidden());

    // The canvas card opens the diagram window with the note's id.
    f.card(ToolID::excalidraw)->generateButton()->click();
    ASSERT_EQ(f.world.windowsOpened.size(), 1);
    EXPECT_EQ(f.world.windowsOpened[0], std::make_pair(QString("canvas"), f.note().id));

    // A classic canvas: "classic", "Open" and the legacy button; with a diagram as well, the check.
    f.world.notes.store->update(f.id, [](Meeting& m) { ASSERT_TRUE(m.setToolOutput(classicCanvas(), ToolID::dynamicCanvas)); });
    EXPECT_EQ(f.card(ToolID::excalidraw)->badge(), QString("classic"));
    EXPECT_EQ(actions(f.card(ToolID::excalidraw)), (QStringList{"[Open]", "classic"}));
    f.card(ToolID::excalidraw)->secondaryButton()->click();
    EXPECT_EQ(f.world.windowsOpened.last(), std::make_pair(QString("canvas-classic"), f.note().id));
    f.world.notes.store->update(f.id, [](Meeting& m) {
        (void)m.setExcalidraw(TranscriptionExcalidraw{1, "{}", std::nullopt, QDateTime::currentDateTimeUtc()});
    });
    EXPECT_EQ(actions(f.card(ToolID::excalidraw)), (QStringList{"Open", "regenerate", "classic"}));
    EXPECT_TRUE(f.card(ToolID::excalidraw)->hasContent());
    f.card(ToolID::excalidraw)->regenerateButton()->click();
    EXPECT_EQ(f.world.windowsOpened.last().first, "canvas");
    EXPECT_EQ(f.world.windowsOpened.size(), 3);
}

TEST(StudyToolsPanel, WithoutTranscriptOrNotesTheBannerSaysSo)
{
    PanelFixture f([](Meeting& m) { m.transcriptText.clear(); });
    f.card(ToolID::quiz)->generateButton()->click();
    EXPECT_FALSE(f.panel->banner()->isHidden());
    EXPECT_EQ(f.panel->banner()->message(), "Add a transcript or notes to this note first.");
    EXPECT_TRUE(f.world.service.asked.isEmpty());
    EXPECT_EQ(actions(f.card(ToolID::quiz)), QStringList{"[Generate]"}) << "no progress shown";
    f.panel->banner()->dismissButton()->click();
    EXPECT_TRUE(f.panel->banner()->isHidden());
    f.panel->generateAllButton()->click();
    EXPECT_EQ(f.panel->banner()->message(), "Add a transcript or notes to this note first.");
    EXPECT_TRUE(f.world.service.asked.isEmpty());

    // Notes alone are a source.
    f.world.notes.store->update(f.id, [](Meeting& m) { m.notes = "Membranes"; });
    f.card(ToolID::mindMap)->generateButton()->click();
    EXPECT_EQ(f.world.service.asked, QList<ToolID>{ToolID::mindMap});
    EXPECT_TRUE(f.panel->banner()->isHidden()) << "a start clears the banner";
}

TEST(StudyToolsPanel, OneGenerationAtATime)
{
    PanelFixture f([](Meeting& m) { (void)m.setToolOutput(ScriptedStudyService::sampleMap(), ToolID::mindMap); });
    f.card(ToolID::quiz)->generateButton()->click();
    ASSERT_EQ(f.world.service.pending.size(), 1u);
    EXPECT_EQ(f.world.service.pending.front().count, 8);
    EXPECT_EQ(actions(f.card(ToolID::quiz)), QStringList{"Generating\u2026"});
    EXPECT_TRUE(f.card(ToolID::quiz)->isGenerating());
    f.card(ToolID::flashcards)->generateButton()->click();
    EXPECT_EQ(f.world.service.asked.size(), 1) << "a second request is ignored";
    EXPECT_TRUE(f.panel->generateAllButton()->isHidden()) << "a mind map is stored";
    // The card that has content still opens its sheet meanwhile.
    f.card(ToolID::mindMap)->openButton()->click();
    EXPECT_TRUE(f.panel->mindMapSheet());
    EXPECT_EQ(f.world.presented.size(), 1);

    f.world.service.answer();
    EXPECT_EQ(actions(f.card(ToolID::quiz)), (QStringList{"Open", "regenerate"}));
    EXPECT_EQ(f.note().toolOutput<TranscriptionQuiz>(ToolID::quiz)->questions.size(), 5);
    f.card(ToolID::flashcards)->generateButton()->click();
    ASSERT_EQ(f.world.service.pending.size(), 1u);
    EXPECT_EQ(f.world.service.pending.front().count, 12);
}

TEST(StudyToolsPanel, GenerateAllRunsTheThreeInTurn)
{
    PanelFixture f;
    f.panel->generateAllButton()->click();
    EXPECT_EQ(f.world.service.asked, QList<ToolID>{ToolID::quiz});
    EXPECT_FALSE(f.panel->generateAllButton()->isEnabled());
    EXPECT_FALSE(f.panel->generateAllButton()->toolTip().isEmpty()) << "a disabled button says why";
    f.world.service.answer();
    EXPECT_TRUE(f.panel->generateAllButton()->isHidden()) << "the quiz is stored";
    EXPECT_EQ(f.world.service.asked, (QList<ToolID>{ToolID::quiz, ToolID::flashcards}));
    EXPECT_TRUE(f.card(ToolID::flashcards)->isGenerating());
    // A failing step ends like any other: the next one starts (and, starting, clears the
    // banner); the last one's failure stays in the banner.
    f.world.service.fail(StudyAIFailure(StudyAIError::emptyResponse()));
    EXPECT_EQ(f.world.service.asked, (QList<ToolID>{ToolID::quiz, ToolID::flashcards, ToolID::mindMap}));
    EXPECT_TRUE(f.card(ToolID::mindMap)->isGenerating());
    EXPECT_FALSE(f.note().toolOutput<TranscriptionFlashcards>(ToolID::flashcards));
    f.world.service.fail(StudyAIFailure(StudyAIError::emptyResponse()));
    EXPECT_EQ(f.panel->banner()->message(), "The model returned an empty response.");
    EXPECT_FALSE(f.panel->generatingTool());
    EXPECT_EQ(f.world.service.asked.size(), 3);
}

TEST(StudyToolsPanel, TheDueBadgeCountsOnTheClock)
{
    PanelFixture f([&](Meeting& m) {
        TranscriptionFlashcards deck = ScriptedStudyService::sampleDeck(4);
        deck.cards[3].nextReviewAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
        (void)m.setToolOutput(deck, ToolID::flashcards);
    });
    EXPECT_EQ(f.card(ToolID::flashcards)->badge(), QString("3 due"));
    f.world.notes.store->update(f.id, [](Meeting& m) {
        auto deck = *m.toolOutput<TranscriptionFlashcards>(ToolID::flashcards);
        for (auto& c : deck.cards)
            c.nextReviewAt = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
        (void)m.setToolOutput(deck, ToolID::flashcards);
    });
    EXPECT_FALSE(f.card(ToolID::flashcards)->badge()) << "all scheduled later";
    f.world.now = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    f.world.notes.store->update(f.id, [](Meeting& m) { m.notes = "touch"; });
    EXPECT_EQ(f.card(ToolID::flashcards)->badge(), QString("4 due"));
}

TEST(StudyToolsPanel, RegeneratingAsksFirstWhenTheRecordHoldsProgress)
{
    PanelFixture f([](Meeting& m) {
        TranscriptionQuiz quiz = ScriptedStudyService::sampleQuiz();
        quiz.questions[0].userAnswerIndex = 2;
        (void)m.setToolOutput(quiz, ToolID::quiz);
        (void)m.setToolOutput(ScriptedStudyService::sampleMap(), ToolID::mindMap);
    });
    f.card(ToolID::quiz)->regenerateButton()->click();
    EXPECT_EQ(f.world.confirmations, QStringList{"Replace the quiz?"});
    EXPECT_TRUE(f.world.service.asked.isEmpty()) << "declined";
    f.world.confirmAnswer = true;
    f.card(ToolID::quiz)->regenerateButton()->click();
    ASSERT_EQ(f.world.service.asked, QList<ToolID>{ToolID::quiz});
    // A failure keeps the old quiz with its answer and says why.
    f.world.service.fail(StudyAIFailure(StudyAIError::parseFailed(StudyAIError::incompleteResponseText())));
    EXPECT_EQ(f.panel->banner()->message(), "Couldn't parse the model's response: The model response was incomplete. Try again or use a shorter source.");
    EXPECT_EQ(f.note().toolOutput<TranscriptionQuiz>(ToolID::quiz)->questions[0].userAnswerIndex, 2);
    f.card(ToolID::quiz)->regenerateButton()->click();
    f.world.service.answer();
    EXPECT_FALSE(f.note().toolOutput<TranscriptionQuiz>(ToolID::quiz)->questions[0].userAnswerIndex) << "replaced as agreed";

    // A mind map holds no progress: it is generated again without a question.
    f.world.confirmations.clear();
    f.card(ToolID::mindMap)->regenerateButton()->click();
    EXPECT_TRUE(f.world.confirmations.isEmpty());
    EXPECT_EQ(f.world.service.asked.size(), 3);
}

TEST(StudyToolsPanel, AResultOutlivesThePanelButNotTheNote)
{
    PanelFixture f;
    f.card(ToolID::flashcards)->generateButton()->click();
    f.panel.reset();
    f.world.service.answer();
    EXPECT_TRUE(f.note().toolOutput<TranscriptionFlashcards>(ToolID::flashcards)) << "stored although the tab went";

    const qint64 other = f.world.note();
    StudyToolsPanel panel(other, f.world.services());
    panel.card(ToolID::quiz)->generateButton()->click();
    f.world.notes.store->remove(other);
    f.world.service.answer();
    EXPECT_FALSE(f.world.notes.store->note(other));
    EXPECT_FALSE(f.world.generations.generatingTool(other));
    // The panel of a note generating elsewhere shows it: the generation belongs to the note.
    f.world.generations.generate(f.id, ToolID::mindMap);
    StudyToolsPanel again(f.id, f.world.services());
    EXPECT_TRUE(again.card(ToolID::mindMap)->isGenerating());
    f.world.service.answer();
    EXPECT_FALSE(again.card(ToolID::mindMap)->isGenerating());
}

TEST(StudyToolsPanel, OpenButtonsPresentTheirSheets)
{
    PanelFixture f([](Meeting& m) {
        (void)m.setToolOutput(ScriptedStudyService::sampleQuiz(), ToolID::quiz);
        (void)m.setToolOutput(ScriptedStudyService::sampleDeck(), ToolID::flashcards);
    });
    f.card(ToolID::quiz)->openButton()->click();
    ASSERT_TRUE(f.panel->quizSheet());
    EXPECT_EQ(f.panel->quizSheet()->activeQuestions().size(), 5);
    f.card(ToolID::flashcards)->openButton()->click();
    ASSERT_TRUE(f.panel->flashcardsSheet());
    EXPECT_EQ(f.panel->flashcardsSheet()->cards().size(), 3);
    // Closing a sheet ends it; the next "Open" makes a fresh one.
    f.panel->quizSheet()->close();
    settleStudy();
    EXPECT_FALSE(f.panel->quizSheet());
    f.card(ToolID::quiz)->openButton()->click();
    EXPECT_TRUE(f.panel->quizSheet());
}
