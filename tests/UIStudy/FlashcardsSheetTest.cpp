// The flashcard sheet on a fake clock: browsing, a review of the due cards with each grade
// written at once, the due pill, and the Anki export: a package saved (replacing a file of that
// name, as the save dialog agreed) or a failure shown in "Export failed".

#include "Platform/PrivateFile.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/FlashcardsSheetView.h"

#include "FileModes.h"
#include "StudyScreenWorld.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using Flashcard = TranscriptionFlashcards::Flashcard;

namespace {
struct DeckFixture {
    StudyScreenWorld world;
    qint64 id;
    std::unique_ptr<FlashcardsSheetView> sheet;
    explicit DeckFixture(std::optional<TranscriptionFlashcards> deck = ScriptedStudyService::sampleDeck())
        : id(world.note([&](Meeting& m) {
              if (deck)
                  (void)m.setToolOutput(*deck, ToolID::flashcards);
          }))
    {
        sheet = std::make_unique<FlashcardsSheetView>(id, world.services());
    }
    TranscriptionFlashcards stored() const { return *world.notes.read(id).toolOutput<TranscriptionFlashcards>(ToolID::flashcards); }
    QPushButton* grade(const QString& label) const { return sheet->findChild<QPushButton*>("grade" + label); }
};
}

TEST(FlashcardsSheet, BrowsingTheDeck)
{
    DeckFixture f;
    EXPECT_EQ(f.sheet->titleText(), "Flashcards");
    EXPECT_EQ(f.sheet->positionText(), "1 of 3");
    EXPECT_FALSE(f.sheet->previousButton()->isEnabled());
    EXPECT_FALSE(f.sheet->previousButton()->toolTip().isEmpty());
    EXPECT_TRUE(f.sheet->nextButton()->isEnabled());
    EXPECT_EQ(f.sheet->face()->text(), "Osmosis");
    f.sheet->face()->clicked();
    EXPECT_TRUE(f.sheet->isFlipped());
    f.sheet->nextCard();
    EXPECT_FALSE(f.sheet->isFlipped()) << "the next card shows its front";
    EXPECT_EQ(f.sheet->face()->text(), "Mitochondrion");
    f.sheet->nextCard();
    f.sheet->nextCard();
    EXPECT_EQ(f.sheet->currentIndex(), 2);
    EXPECT_FALSE(f.sheet->nextButton()->isEnabled());
    EXPECT_EQ(f.sheet->findChild<QWidget*>("flashcardTag")->isHidden(), true) << "no tag here";
    EXPECT_EQ(f.sheet->findChild<QWidget*>("flashcardTag")->parentWidget()->height(), 24) << "the space is kept";

    DeckFixture one(ScriptedStudyService::sampleDeck(1));
    EXPECT_FALSE(one.sheet->previousButton()->isEnabled());
    EXPECT_FALSE(one.sheet->nextButton()->isEnabled());
    DeckFixture none(std::nullopt);
    EXPECT_TRUE(none.sheet->findChild<QWidget*>("flashcardsEmpty")->isVisibleTo(none.sheet.get()));
    EXPECT_TRUE(none.sheet->duePill()->isHidden());
    EXPECT_TRUE(none.sheet->exportButton()->isHidden());
}

TEST(FlashcardsSheet, AReviewGradesTheDueCardsOneAfterTheOther)
{
    TranscriptionFlashcards deck = ScriptedStudyService::sampleDeck(4);
    deck.cards[2].nextReviewAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC); // later
    DeckFixture f(deck);
    EXPECT_EQ(f.sheet->duePill()->text(), "3 due");
    EXPECT_FALSE(f.sheet->duePill()->isHidden());
    f.sheet->duePill()->click();
    EXPECT_TRUE(f.sheet->isReviewing());
    EXPECT_EQ(f.sheet->titleText(), "Review Due Cards");
    EXPECT_EQ(f.sheet->positionText(), "1 of 3");
    EXPECT_EQ(f.sheet->face()->text(), "Osmosis");
    // A click on the card shows the answer as "Show answer" does.
    f.sheet->face()->clicked();
    EXPECT_TRUE(f.sheet->isFlipped());
    EXPECT_FALSE(f.grade("Again")->isHidden());
    f.grade("Again")->click();
    EXPECT_EQ(f.stored().cards[0].nextReviewAt, f.world.now.addDays(1)) << "written at once";
    EXPECT_EQ(f.stored().cards[0].intervalDays, 1);
    EXPECT_EQ(f.sheet->positionText(), "2 of 3");
    EXPECT_FALSE(f.sheet->isFlipped());
    EXPECT_EQ(f.sheet->face()->text(), "Mitochondrion");
    EXPECT_EQ(f.sheet->duePill()->text(), "2 due");

    // The pill in the middle of a review starts again with the cards still due.
    f.sheet->startReview();
    EXPECT_EQ(f.sheet->positionText(), "1 of 2");
    EXPECT_EQ(f.sheet->face()->text(), "Mitochondrion");
    f.sheet->showAnswer();
    f.grade("Easy")->click();
    f.sheet->showAnswer();
    f.grade("Good")->click();
    EXPECT_EQ(f.stored().cards[1].intervalDays, 7);
    EXPECT_EQ(f.stored().cards[3].intervalDays, 4);
    EXPECT_FALSE(f.sheet->isReviewing()) << "back to browsing";
    EXPECT_EQ(f.sheet->currentIndex(), 0);
    EXPECT_FALSE(f.sheet->isFlipped());
    EXPECT_TRUE(f.sheet->duePill()->isHidden());

    // Days later, everything is due again.
    f.world.now = f.world.now.addDays(30);
    f.sheet->loadCards();
    EXPECT_EQ(f.sheet->duePill()->text(), "4 due");
}

TEST(FlashcardsSheet, AGradeForACardNoLongerStoredMovesOn)
{
    DeckFixture f(ScriptedStudyService::sampleDeck(2));
    f.sheet->startReview();
    f.world.notes.store->update(f.id, [](Meeting& m) {
        auto deck = *m.toolOutput<TranscriptionFlashcards>(ToolID::flashcards);
        deck.cards.removeFirst();
        (void)m.setToolOutput(deck, ToolID::flashcards);
    });
    f.sheet->showAnswer();
    f.grade("Hard")->click();
    EXPECT_EQ(f.sheet->dueIndex(), 1);
    EXPECT_EQ(f.stored().cards.size(), 1);
    EXPECT_FALSE(f.stored().cards[0].nextReviewAt);
    // Without a readable deck a grade changes nothing.
    f.world.notes.store->update(f.id, [](Meeting& m) { m.toolOutputsData = QByteArray("{}"); });
    f.sheet->showAnswer();
    f.grade("Good")->click();
    EXPECT_EQ(f.sheet->dueIndex(), 1);
    EXPECT_TRUE(f.sheet->isReviewing());
}

TEST(FlashcardsSheet, ExportingSavesThePackageAndReplacesAFileOfThatName)
{
    const FileModes::OpenUmask umask;
    DeckFixture f;
    const QString target = QDir(TestSupport::homeFolder()).filePath("Cell biology.apkg");
    ASSERT_TRUE(PrivateFile::write(target, "an older file"));
    f.world.packagePath = target;
    f.sheet->exportButton()->click();
    EXPECT_EQ(f.world.proposedNames, QStringList{"Cell biology.apkg"});
    EXPECT_TRUE(f.world.alerts.isEmpty()) << f.world.alerts.join("; ").toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("PK\x03\x04")) << "replaced by the package";
    EXPECT_TRUE(QDir(f.world.services().anki.folder).entryList({"*.apkg"}).isEmpty()) << "the made package is cleared away";
    EXPECT_TRUE(f.sheet->exportButton()->isEnabled());

    // A place that cannot be written: "Export failed" with the reason; the button works again.
    QFile blocker(QDir(TestSupport::homeFolder()).filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.world.packagePath = blocker.fileName() + "/deck.apkg";
    f.sheet->exportAnki();
    ASSERT_EQ(f.world.alerts.size(), 1);
    EXPECT_TRUE(f.world.alerts[0].startsWith("Export failed: Couldn't save the package: ")) << f.world.alerts[0].toStdString();
    EXPECT_FALSE(f.sheet->isExporting());
    EXPECT_TRUE(f.sheet->exportButton()->isEnabled());

    // A package that cannot be made says so too.
    f.world.packagePath.clear();
    StudyScreenServices broken = f.world.services();
    broken.anki.folder = blocker.fileName() + "/cache";
    FlashcardsSheetView failing(f.id, broken);
    failing.exportAnki();
    ASSERT_EQ(f.world.alerts.size(), 2);
    EXPECT_TRUE(f.world.alerts[1].startsWith("Export failed: "));
    EXPECT_EQ(f.world.proposedNames.size(), 2) << "no save dialog for a package that was not made";

    // Cancelled: nothing written, nothing said.
    f.sheet->exportAnki();
    EXPECT_EQ(f.world.alerts.size(), 2);
}
