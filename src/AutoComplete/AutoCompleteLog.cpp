#include "AutoComplete/AutoCompleteLog.h"

namespace {
std::function<void(const QString&, AutoCompleteLog::Level)>& observerSlot()
{
    static std::function<void(const QString&, AutoCompleteLog::Level)> slot;
    return slot;
}
}

namespace AutoCompleteLog {
void log(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("AutoComplete"));
    if (observerSlot())
        observerSlot()(message, level);
}

void setObserver(std::function<void(const QString&, Level)> observer) { observerSlot() = std::move(observer); }
}
