#include "UI/Notes/NoteScreenServices.h"

#include "Notes/NoteRecordingSession.h"
#include "Notes/NoteStore.h"
#include "Notes/NoteSummaries.h"
#include "Notes/NoteTranscriber.h"
#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"
#include "Store/PersistenceReadiness.h"
#include "UI/Kit/SettingsTable.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

NoteScreenServices NoteScreenServices::shared(PendingDictation* dictation)
{
    NoteScreenServices s;
    s.store = &NoteStore::shared();
    s.recording = &NoteRecordingSession::shared();
    s.transcriber = &NoteTranscriber::shared();
    s.summaries = &NoteSummaryGenerator::shared();
    s.dictation = dictation;
    s.chooseExportPath = [](QWidget* parent, const QString& proposedName, const QString& extension) {
        const QString start = QDir(AppPaths::documentsFolder()).filePath(proposedName);
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Export Note"), start,
                                            QStringLiteral("Text files (*.%1);;All files (*)").arg(extension));
    };
    s.showError = [](QWidget* parent, const QString& message) { QMessageBox::warning(parent, QStringLiteral("Export"), message); };
    s.openPlayer = [](const QString& path) { return NotePlayer::open(path); };
    s.whenStoreReady = [](std::function<void()> continuation) { PersistenceReadiness::shared().waitUntilReady(std::move(continuation)); };
    s.suggestedTags = [] { return SettingsStore::shared().value(Settings::transcriptionTags); };
    return s;
}
