#pragma once
// Where the note's study tools and its canvas plug in: the Study tab's panel (the shell hands in
// the study screens' own) and the "canvas" window. Without them the tab and the button say so.

#include <QString>

class QWidget;

namespace NoteCompanions {
/// The Study tab's content for the note with `noteId` when no study panel was handed in.
QWidget* makeStudyPanel(const QString& noteId, QWidget* parent);
/// Opens (or raises) the note's canvas window. False, with `message` set, when the canvas is
/// not in this build.
bool openCanvas(const QString& noteId, QString* message);
}
