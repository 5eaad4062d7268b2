#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace WorkPool {

namespace {

void waitForRunningWork()
{
    instance()->waitForDone();
}

}

QThreadPool* instance()
{
    // Never deleted: its threads must not be torn down by static destruction in an order of the
    // linker's choosing. The application's destructor waits for what still runs.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("Quorvel work"));
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        qAddPostRoutine(waitForRunningWork);
        return created;
    }();
    return pool;
}

}
