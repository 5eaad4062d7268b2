#pragma once
// The study tools' generations of the notes: which tool of a note is being generated (one at a
// time per note), the text its Study tab shows in its banner, and the storing of each result.
// A generation outlives the tab that started it: its record is stored in the note when it
// comes, unless the note was deleted meanwhile. Each store re-reads the note and writes only
// its tool-output field. Main thread.

#include "Study/Records/ToolID.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

class NoteStore;
class StudyGenerating;

class StudyToolGenerations : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 questionCount = 8;
    static constexpr qint64 cardCount = 12;
    static QString missingSourceMessage();

    StudyToolGenerations(NoteStore& store, StudyGenerating& service, QObject* parent = nullptr);
    /// Over the app's notes and its study generation service.
    static StudyToolGenerations& shared();

    /// Starts generating `tool` (quiz, flashcards or mind map) for the note and returns at once.
    /// Nothing while a generation of the note runs; the banner says so when the note has
    /// neither transcript nor notes.
    void generate(qint64 persistentId, ToolID tool);
    /// The quiz, then the flashcards, then the mind map, each once the one before has ended.
    void generateAll(qint64 persistentId);

    std::optional<ToolID> generatingTool(qint64 persistentId) const { return m_running.contains(persistentId) ? std::optional(m_running[persistentId]) : std::nullopt; }
    /// What the note's banner says; none hides it.
    std::optional<QString> message(qint64 persistentId) const;
    void clearMessage(qint64 persistentId);

signals:
    void stateChanged(qint64 persistentId);

private:
    /// Starts the tool; false when it did not start (one runs, or no source).
    bool start(qint64 persistentId, ToolID tool);
    void finished(qint64 persistentId);
    /// Starts the next queued step of "generate all".
    void advance(qint64 persistentId);
    template <class Record>
    void store(qint64 persistentId, ToolID tool, const Record& record);
    void setMessage(qint64 persistentId, const QString& text);

    NoteStore& m_store;
    StudyGenerating& m_service;
    QHash<qint64, ToolID> m_running;
    QHash<qint64, QString> m_messages;
    QHash<qint64, QList<ToolID>> m_queued; ///< what "generate all" still has to start
};
