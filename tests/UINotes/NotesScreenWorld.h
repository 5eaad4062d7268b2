#pragma once
// The notes screens over a test world: their own record store, the recorder on a pushed source
// and a fake clock, a recognizer and a summarizer that answer as told, the pending dictation,
// and dialogs that record what they were asked.

#include "Notes/NoteRecordingSession.h"
#include "Notes/NoteSummaries.h"
#include "Notes/NoteTranscriber.h"
#include "Platform/Clock.h"
#include "UI/Notes/NoteScreenServices.h"

#include "FakeClock.h"
#include "Notes/NotesTestDoubles.h"
#include "Notes/NotesTestWorld.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

struct NotesScreenWorld {
    NotesTestWorld notes;
    FakeClock clock;
    PushSource* source = new PushSource;
    NoteRecorder recorder{std::unique_ptr<NoteRecorder::AudioSource>(source), clock,
                          QDir(TestSupport::homeFolder()).filePath("TranscriptionRecordings")};
    NoteRecordingSession session{recorder, *notes.store};
    FakeRecognizer recognizer;
    NoteTranscriber transcriber{*notes.store, recognizer.make()};
    FakeSummarizer summarizer;
    NoteSummaryGenerator summaries{*notes.store, summarizer.function()};
    FakePendingDictation dictation;
    QString exportPath;                   ///< what the save dialog answers
    QStringList errors;                   ///< alerts shown
    QStringList proposedNames;            ///< names the save dialog proposed
    bool storeReady = true;
    QList<std::function<void()>> waiting; ///< "New Note" presses before the store was ready

    NoteScreenServices services()
    {
        NoteScreenServices s;
        s.store = notes.store.get();
        s.recording = &session;
        s.transcriber = &transcriber;
        s.summaries = &summaries;
        s.dictation = &dictation;
        s.chooseExportPath = [this](QWidget*, const QString& name, const QString&) {
            proposedNames << name;
            return exportPath;
        };
        s.showError = [this](QWidget*, const QString& message) { errors << message; };
        s.openPlayer = [](const QString& path) { return NotePlayer::open(path); };
        s.whenStoreReady = [this](std::function<void()> continuation) {
            if (storeReady)
                continuation();
            else
                waiting << continuation;
        };
        return s;
    }
    void makeStoreReady()
    {
        storeReady = true;
        for (auto& c : std::exchange(waiting, {}))
            c();
    }
};

/// Runs queued work (rebuilds, deferred deletes).
inline void settleNotes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class T = QWidget>
T* child(const QWidget* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

/// The button whose accessible name is `name`.
inline QAbstractButton* accessibleButton(const QWidget* root, const QString& name)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name)
            return b;
    ADD_FAILURE() << "no button " << name.toStdString();
    return nullptr;
}

/// The visible texts of the labels and buttons under `root`.
inline QStringList shownTexts(const QWidget* root)
{
    QStringList out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root))
            continue;
        if (const auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty())
            out << l->text();
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
            out << b->text();
    }
    return out;
}
