#pragma once
// The Study tab of a note: the title and a line on where the material comes from, four cards
// (quiz, flashcards, mind map, canvas) and, while the note holds none of the three study
// records, "Generate all study tools". The study cards generate their record, open its sheet
// or generate it again (asking first when the record holds answers or review schedules); the
// canvas card opens the note's canvas windows. A problem shows in the banner at the top.
//
// The panel reads the note afresh whenever the store or the generations change; a generation
// belongs to the note, not to the panel, so it goes on when the panel goes.

#include "Study/Records/ToolID.h"
#include "UI/Study/StudyScreenServices.h"

#include <QPointer>
#include <QWidget>
#include <optional>

struct Meeting;
class ErrorBanner;
class FlashcardsSheetView;
class MindMapSheetView;
class QAbstractButton;
class QuizSheetView;
class StudyToolCard;

class StudyToolsPanel : public QWidget {
    Q_OBJECT
public:
    StudyToolsPanel(qint64 persistentId, StudyScreenServices services, QWidget* parent = nullptr);
    ~StudyToolsPanel() override;

    /// Starts the generation of a study tool (nothing while one runs).
    void generate(ToolID tool);
    /// The same once the user agreed, when the stored record holds progress.
    void regenerate(ToolID tool);
    void generateAll();
    /// Opens the window `identifier` ("canvas" or "canvas-classic") with the note's id.
    void openCanvasWindow(const QString& identifier);
    void showQuiz();
    void showFlashcards();
    void showMindMap();

    StudyToolCard* card(ToolID tool) const;
    QAbstractButton* generateAllButton() const { return m_generateAll; }
    ErrorBanner* banner() const { return m_banner; }
    std::optional<QString> error() const;
    std::optional<ToolID> generatingTool() const;
    QuizSheetView* quizSheet() const;
    FlashcardsSheetView* flashcardsSheet() const;
    MindMapSheetView* mindMapSheet() const;

private:
    void refresh();
    std::optional<Meeting> note() const;

    qint64 m_id;
    StudyScreenServices m_services;
    ErrorBanner* m_banner = nullptr;
    QList<StudyToolCard*> m_cards;
    QAbstractButton* m_generateAll = nullptr;
    QPointer<QuizSheetView> m_quiz;
    QPointer<FlashcardsSheetView> m_flashcards;
    QPointer<MindMapSheetView> m_mindMap;
};
