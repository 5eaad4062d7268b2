#pragma once
// A pool of threads of their own for the short, blocking asks of the desktop a delivery makes
// (does the target hold the focus, does the X server name us the clipboard's owner, what does
// another app's clipboard hold): on the shared pool they could queue behind long work
// (recognition, model loads) and hold a dictation's text for as long.

#include <QThreadPool>

namespace DesktopWaits {
QThreadPool& pool();
}
