#pragma once
// Every autocomplete log line goes through here: to the shared DebugConsole with the category
// "AutoComplete", and to an observer when one is set (tests read the lines from it). Callers
// log lengths and ids, never what the user typed.

#include <QString>
#include <functional>

#include "Base/DebugConsole.h"

namespace AutoCompleteLog {
using Level = DebugConsole::LogLevel;
void log(const QString& message, Level level = Level::debug);
/// Also hands every line to `observer` (none: stop). Main thread.
void setObserver(std::function<void(const QString&, Level)> observer);
}
