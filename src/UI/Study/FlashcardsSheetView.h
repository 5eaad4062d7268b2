#pragma once
// The flashcard sheet of a note. Browsing shows every card of the deck in turn, front or back;
// a review (started from the due pill) shows the cards due now one after the other, and each
// grade ("Again", "Hard", "Good", "Easy") reschedules the card and is written into the note at
// once. "Export Anki" makes a package of the whole deck and saves it where the user says; a
// file of that name there is replaced (the save dialog asked), and a failure shows in
// "Export failed".

#include "Study/Records/TranscriptionFlashcards.h"
#include "UI/Study/StudyScreenServices.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QVariantAnimation;
class QVBoxLayout;
class CapsuleChip;
class StyledButton;
class SymbolButton;

/// The card: its face text on a rounded panel with "Front" or "Back" under it. Turning it
/// over squeezes it to its edge and opens it again on the other side.
class FlashCardFace : public QWidget {
    Q_OBJECT
public:
    explicit FlashCardFace(QWidget* parent = nullptr);
    /// Shows `text` on `side` at once.
    void setFace(const QString& text, bool back);
    /// Turns over to `text` on `side` (animated).
    void turnTo(const QString& text, bool back);
    QString text() const { return m_text; }
    bool showsBack() const { return m_back; }
    /// The horizontal scale of the turn (1 at rest).
    qreal turnScale() const { return m_scale; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    bool m_back = false;
    QString m_pendingText;
    bool m_pendingBack = false;
    qreal m_scale = 1;
    QVariantAnimation* m_turn = nullptr;
};

class FlashcardsSheetView : public QDialog {
    Q_OBJECT
public:
    struct Grade {
        qint64 value;
        QString label;
        QColor color;
    };
    static QList<Grade> grades();

    FlashcardsSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent = nullptr);
    ~FlashcardsSheetView() override;

    void loadCards();
    void startReview();
    void flipCard();
    void showAnswer();
    void previousCard();
    void nextCard();
    void rate(qint64 grade);
    void exportAnki();
    void saveExportedPackage(const QString& packagePath);

    const QList<TranscriptionFlashcards::Flashcard>& cards() const { return m_cards; }
    const QList<TranscriptionFlashcards::Flashcard>& dueCards() const { return m_dueCards; }
    qint64 currentIndex() const { return m_currentIndex; }
    qint64 dueIndex() const { return m_dueIndex; }
    bool isFlipped() const { return m_isFlipped; }
    bool isReviewing() const { return m_reviewMode; }
    bool isExporting() const { return m_isExporting; }
    /// The cards of the deck due now, in deck order.
    qint64 dueNowCount() const;
    /// The card shown now (browse or review); none without cards.
    std::optional<TranscriptionFlashcards::Flashcard> shownCard() const;
    QString titleText() const;
    QString positionText() const;
    /// The text under the header when a grade could not be saved; empty otherwise.
    QString problem() const;

    CapsuleChip* duePill() const { return m_duePill; }
    SymbolButton* exportButton() const { return m_export; }
    SymbolButton* previousButton() const { return m_previous; }
    SymbolButton* nextButton() const { return m_next; }
    FlashCardFace* face() const { return m_face; }

private:
    void refresh();
    QDateTime now() const;

    qint64 m_id;
    StudyScreenServices m_services;
    QList<TranscriptionFlashcards::Flashcard> m_cards;
    qint64 m_currentIndex = 0;
    bool m_isFlipped = false;
    bool m_reviewMode = false;
    QList<TranscriptionFlashcards::Flashcard> m_dueCards;
    qint64 m_dueIndex = 0;
    bool m_isExporting = false;
    QString m_shownKey; ///< what the face shows, to animate only a turn

    QLabel* m_title = nullptr;
    QLabel* m_position = nullptr;
    CapsuleChip* m_duePill = nullptr;
    SymbolButton* m_export = nullptr;
    QLabel* m_problem = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_deck = nullptr;
    FlashCardFace* m_face = nullptr;
    CapsuleChip* m_tag = nullptr;
    QWidget* m_tagSpace = nullptr;
    QWidget* m_browse = nullptr;
    SymbolButton* m_previous = nullptr;
    QLabel* m_browsePosition = nullptr;
    SymbolButton* m_next = nullptr;
    StyledButton* m_showAnswer = nullptr;
    QWidget* m_gradeRow = nullptr;
};
