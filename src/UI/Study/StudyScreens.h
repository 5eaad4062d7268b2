#pragma once
// What the shell takes from the study screens: the Study tab's panel for a note.

#include <functional>

class QWidget;

namespace StudyScreens {
/// Makes the Study tab's panel of the note with `persistentId`.
std::function<QWidget*(qint64 persistentId, QWidget* parent)> panelFactory();
}
