#pragma once
// What the canvas screens work with: the notes, the document reader, the language model's port,
// the windows, the desktop's dialogs and the clock. `shared()` gives the app's own; tests
// replace single members.

#include <QDateTime>
#include <QString>
#include <functional>

class CanvasAIPort;
class DocumentManager;
class NoteStore;
class QWidget;

struct CanvasScreenServices {
    NoteStore* store = nullptr;
    DocumentManager* documents = nullptr;
    CanvasAIPort* ai = nullptr;
    /// Opens (or raises) the window `identifier` ("canvas", "canvas-classic") for a note id.
    std::function<void(const QString& identifier, const QString& noteId)> openWindow;
    /// A document to import (a file dialog offering the readable types); empty: cancelled.
    std::function<QString(QWidget* parent)> pickImportFile;
    /// Where the Markdown export goes (a save dialog proposing `proposedName`); empty: cancelled.
    std::function<QString(QWidget* parent, const QString& proposedName)> pickExportFile;
    /// Asks before something is lost; true to go on.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, const QString& confirmLabel)> confirm;
    /// An alert with one "OK" button.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> alert;
    /// Runs `then` once the record store is ready for inserts.
    std::function<void(std::function<void()> then)> whenStoreReady;
    std::function<QDateTime()> now;

    /// The app's services with the desktop's dialogs.
    static CanvasScreenServices shared();
};
