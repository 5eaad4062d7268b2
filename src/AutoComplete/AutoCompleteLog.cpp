#include "AutoComplete/AutoCompleteLog.h"

#include <QCoreApplication>
#include <QThread>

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
    if (!observerSlot())
        return;
    // The observer lives on the main thread; a line from a worker (the screen reading) goes there.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [message, level] {
            if (observerSlot())
                observerSlot()(message, level);
        }, Qt::QueuedConnection);
        return;
    }
    observerSlot()(message, level);
}

void setObserver(std::function<void(const QString&, Level)> observer) { observerSlot() = std::move(observer); }
}
