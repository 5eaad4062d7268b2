#pragma once
// What the shell takes from the canvas screens: the main window's Canvas tab and the two canvas
// windows of a note, "canvas-classic" (the classic canvas editor) and "canvas" (the diagram
// editor), each opened with the note's transcription id.

class QWidget;

namespace CanvasScreens {
/// The Canvas tab: the library of every note's canvas, on the app's services.
QWidget* makeLibrary(QWidget* parent);
/// Declares the "canvas" and "canvas-classic" windows with the window registry.
void installCanvasWindows();
}
