#include "Platform/DesktopWaits.h"

#include <QCoreApplication>

QThreadPool& DesktopWaits::pool()
{
    static QThreadPool* threads = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        // A wait still running when the application ends is waited for while it still exists.
        qAddPostRoutine([] { DesktopWaits::pool().waitForDone(); });
        return p;
    }();
    return *threads;
}
