#pragma once
// The quiz sheet of a note: one question at a time with its four options; a chosen option is
// marked right or wrong at once and locked, its explanation can be shown, and a question can
// be reported as wrong, which takes it out of the quiz. With every question answered the
// results show a score ring, the share of right answers and a word on it; "Retake quiz" clears
// the answers. Every answer, report and retake is written into the note at once; moving
// around and closing write nothing.

#include "Study/Records/TranscriptionQuiz.h"
#include "UI/Study/StudyScreenServices.h"

#include <QAbstractButton>
#include <QDialog>
#include <optional>
#include "UI/Kit/HoverTracking.h"

class QLabel;
class QVBoxLayout;

/// One answer option: its letter, text and, once answered, the right/wrong mark.
class OptionRow : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    OptionRow(const QString& label, qint64 index, bool selected, std::optional<bool> correct, QWidget* parent = nullptr);
    static QString letter(qint64 index); ///< "A" to "D", "?" beyond
    /// Green for the right option, red for a wrong choice, none otherwise.
    QColor markColor() const;
    QString label() const { return m_label; }
    std::optional<bool> correct() const { return m_correct; }
    bool isSelected() const { return m_selected; }
    QString trailingSymbol() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    qint64 m_index;
    bool m_selected;
    std::optional<bool> m_correct;
};

class QuizSheetView : public QDialog {
    Q_OBJECT
public:
    QuizSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent = nullptr);

    struct Score {
        qint64 correct = 0, total = 0;
    };
    /// The result band of a percentage: its colour and message.
    struct Band {
        QColor color;
        QString message;
    };
    static Band band(int percent);
    /// correct ÷ total × 100, truncated.
    static int percent(const Score& score);

    void loadQuiz();
    void selectOption(qint64 index);
    void reportCurrent();
    void goTo(qint64 position);
    void retake();
    void toggleExplanation();
    void showResults();

    const std::optional<TranscriptionQuiz>& quiz() const { return m_quiz; }
    QList<TranscriptionQuiz::QuizQuestion> activeQuestions() const;
    Score score() const;
    bool allAnswered() const;
    qint64 currentIndex() const { return m_currentIndex; }
    bool isShowingExplanation() const { return m_showingExplanation; }
    bool isSubmitted() const { return m_submitted; }
    /// The text under the header when a write did not go through; empty otherwise.
    QString problem() const;
    /// The colours of the progress bar's segments, in order.
    QList<QColor> segmentColors() const;

private:
    void rebuild();
    QWidget* buildQuestion(const TranscriptionQuiz::QuizQuestion& question);
    QWidget* buildResults();
    void writeBack();

    qint64 m_id;
    StudyScreenServices m_services;
    std::optional<TranscriptionQuiz> m_quiz;
    qint64 m_currentIndex = 0;
    bool m_showingExplanation = false;
    bool m_submitted = false;
    QLabel* m_position = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_problem = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
};
