#pragma once
// The diagram canvas's web host is a module of its own (libquorvel-canvasweb.so: Qt WebEngine,
// Chromium and the OpenGL context they draw through), loaded when the first diagram is opened,
// not when the app starts: until then none of it is in the process.

namespace CanvasWebLoader {
/// Before the QApplication exists: the web engine's sandbox off when running as root (it cannot
/// run there); it reads this when it starts.
void prepareBeforeApplication();
/// Makes the diagram editor's host factory the module's, loaded at its first use. A module that
/// cannot be loaded is logged, and the editor shows that it has no web view.
void install();
}
