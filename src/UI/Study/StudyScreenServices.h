#pragma once
// What the study screens work with: the notes, the study tools' generations, the windows, the
// desktop's dialogs, the clipboard and the clock. `shared()` gives the app's own; tests replace
// single members.

#include "Study/AnkiPackageBuilder.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>

class NoteStore;
class StudyToolGenerations;
class QDialog;
class QWidget;

struct StudyScreenServices {
    NoteStore* store = nullptr;
    StudyToolGenerations* generations = nullptr;
    /// Opens (or raises) the window `identifier` ("canvas", "canvas-classic") for a note id.
    std::function<void(const QString& identifier, const QString& noteId)> openWindow;
    /// Asks before something is lost; true to go on.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, const QString& confirmLabel)> confirm;
    /// Where an Anki package goes (a save dialog proposing `proposedName`); empty: cancelled.
    std::function<QString(QWidget* parent, const QString& proposedName)> choosePackagePath;
    /// An alert with one "OK" button.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> alert;
    /// Shows a sheet over its parent window (window-modal); tests only show it.
    std::function<void(QDialog* sheet)> present;
    /// Puts plain text on the clipboard (its earlier contents cleared).
    std::function<void(const QString& text)> copyText;
    /// The moment and the zone reviews are scheduled in.
    std::function<QDateTime()> now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    AnkiPackageBuilder::Options anki;

    /// The app's services with the desktop's dialogs.
    static StudyScreenServices shared();
};
