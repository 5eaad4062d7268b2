#pragma once
// The study screens over a test world: their own record store with the notes over it, a study
// service that answers only when told (and records what it was asked), the generations over
// both, a clock that moves only when told, and dialogs, windows and a clipboard that record
// what they were asked.

#include "Study/StudyAIService.h"
#include "Study/StudyToolGenerations.h"
#include "UI/Study/StudyScreenServices.h"

#include "Notes/NotesTestWorld.h"

#include <QCoreApplication>
#include <QDialog>
#include <deque>

/// Answers each request when the test says, with a record or a failure.
class ScriptedStudyService : public StudyGenerating {
public:
    struct Request {
        ToolID tool;
        qint64 count = 0;
        QString noteId;
        std::function<void(std::expected<TranscriptionQuiz, StudyAIFailure>)> quiz;
        std::function<void(std::expected<TranscriptionFlashcards, StudyAIFailure>)> flashcards;
        std::function<void(std::expected<TranscriptionMindMap, StudyAIFailure>)> mindMap;
    };
    std::deque<Request> pending;
    QList<ToolID> asked;

    void generateQuiz(const Meeting& note, qint64 count, StudyCompletion<TranscriptionQuiz> done) override
    {
        asked << ToolID::quiz;
        pending.push_back({ToolID::quiz, count, note.id, std::move(done), {}, {}});
    }
    void generateFlashcards(const Meeting& note, qint64 count, StudyCompletion<TranscriptionFlashcards> done) override
    {
        asked << ToolID::flashcards;
        pending.push_back({ToolID::flashcards, count, note.id, {}, std::move(done), {}});
    }
    void generateMindMap(const Meeting& note, StudyCompletion<TranscriptionMindMap> done) override
    {
        asked << ToolID::mindMap;
        pending.push_back({ToolID::mindMap, 0, note.id, {}, {}, std::move(done)});
    }

    /// Answers the oldest request with its sample record.
    void answer()
    {
        Request r = std::move(pending.front());
        pending.pop_front();
        if (r.quiz)
            r.quiz(sampleQuiz());
        else if (r.flashcards)
            r.flashcards(sampleDeck());
        else
            r.mindMap(sampleMap());
    }
    void fail(const StudyAIFailure& failure)
    {
        Request r = std::move(pending.front());
        pending.pop_front();
        if (r.quiz)
            r.quiz(std::unexpected(failure));
        else if (r.flashcards)
            r.flashcards(std::unexpected(failure));
        else
            r.mindMap(std::unexpected(failure));
    }

    static TranscriptionQuiz sampleQuiz(int questions = 5)
    {
        TranscriptionQuiz quiz;
        quiz.generatedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        quiz.modelUsed = "llama.cpp";
        const QStringList prompts{"Which organelle makes most of the cell's energy?", "What surrounds every cell?", "Where is the DNA kept?",
                                  "What builds proteins?", "What gives plant cells their shape?", "Q6", "Q7", "Q8"};
        for (int i = 0; i < questions; ++i)
            quiz.questions << TranscriptionQuiz::QuizQuestion{QString("q%1").arg(i), prompts.value(i, QString("Question %1").arg(i)),
                                                              {"The mitochondrion", "The membrane", "The nucleus", "The ribosome"}, i % 4,
                                                              QString("Explanation %1 from the lecture.").arg(i), std::nullopt, false};
        return quiz;
    }
    static TranscriptionFlashcards sampleDeck(int cards = 3)
    {
        TranscriptionFlashcards deck;
        deck.generatedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        deck.modelUsed = "llama.cpp";
        const QStringList fronts{"Osmosis", "Mitochondrion", "Ribosome", "Nucleus"};
        for (int i = 0; i < cards; ++i) {
            TranscriptionFlashcards::Flashcard c;
            c.id = QString("c%1").arg(i);
            c.front = fronts.value(i, QString("Front %1").arg(i));
            c.back = QString("The answer to %1.").arg(c.front);
            if (i == 0)
                c.tag = "Transport";
            deck.cards << c;
        }
        return deck;
    }
    static TranscriptionMindMap sampleMap()
    {
        auto node = [](const QString& id, const QString& label, QList<TranscriptionMindMap::MindMapNode> children = {}) {
            return TranscriptionMindMap::MindMapNode{id, label, children};
        };
        return {node("root", "The cell",
                     {node("a", "Parts", {node("a1", "Nucleus"), node("a2", "Membrane"), node("a3", "Ribosomes")}),
                      node("b", "Energy", {node("b1", "Mitochondria"), node("b2", "ATP")}), node("c", "Transport", {node("c1", "Osmosis")}),
                      node("d", "Division")}),
                QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC), "llama.cpp"};
    }
};

struct StudyScreenWorld {
    NotesTestWorld notes;
    ScriptedStudyService service;
    StudyToolGenerations generations{*notes.store, service};
    QDateTime now{QDate(2026, 3, 4), QTime(9, 0), Qt::UTC};
    QList<std::pair<QString, QString>> windowsOpened; ///< identifier, note id
    QStringList confirmations;                        ///< titles asked
    bool confirmAnswer = false;
    QStringList alerts;                               ///< "title: message"
    QString packagePath;                              ///< what the save dialog answers
    QStringList proposedNames;
    QStringList copied;
    QList<QDialog*> presented;

    StudyScreenServices services()
    {
        StudyScreenServices s;
        s.store = notes.store.get();
        s.generations = &generations;
        s.openWindow = [this](const QString& id, const QString& note) { windowsOpened << std::make_pair(id, note); };
        s.confirm = [this](QWidget*, const QString& title, const QString&, const QString&) {
            confirmations << title;
            return confirmAnswer;
        };
        s.choosePackagePath = [this](QWidget*, const QString& name) {
            proposedNames << name;
            return packagePath;
        };
        s.alert = [this](QWidget*, const QString& title, const QString& message) { alerts << title + ": " + message; };
        s.present = [this](QDialog* sheet) {
            presented << sheet;
            sheet->show();
        };
        s.copyText = [this](const QString& text) { copied << text; };
        s.now = [this] { return now; };
        s.zone = QTimeZone::utc();
        s.anki.folder = TestSupport::homeFolder() + "/anki-cache";
        return s;
    }

    /// A note with a transcript (and the records given), stored; its persistent id.
    qint64 note(const std::function<void(Meeting&)>& change = {})
    {
        Meeting m = NotesTestWorld::note("Cell biology");
        m.transcriptText = "The cell is the unit of life. Its membrane lets water through by osmosis.";
        if (change)
            change(m);
        return notes.add(m);
    }
};

inline void settleStudy()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
