#pragma once
// What the shell takes from the study screens: the Study tab's panel for a note, and the two
// canvas windows of a note ("canvas" and "canvas-classic"), which in this build show the note
// they belong to and say that the canvas is not in this build yet.

#include <QString>
#include <functional>

class NoteStore;
class QWidget;

namespace StudyScreens {
/// Makes the Study tab's panel of the note with `persistentId`.
std::function<QWidget*(qint64 persistentId, QWidget* parent)> panelFactory();
/// Declares the "canvas" and "canvas-classic" windows with the window registry.
void installCanvasWindows();
/// The window content for a note id: its title and what this build has of the canvas, or
/// "Canvas not found".
QWidget* makeCanvasPlaceholder(NoteStore& store, const QString& noteId, bool classic);
}
