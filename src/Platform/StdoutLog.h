#pragma once
// The bracketed diagnostic lines ("[App] ...", "[AppState] ...") that go to standard output
// and never reach the Debug Console. Callable from any thread; one line per call.

#include <QString>

namespace StdoutLog {
void line(const QString& component, const QString& message);
}
