#pragma once
// How often threads of this process were woken: the voluntary context switches of every thread
// whose name starts with a prefix, read from /proc/self/task. A thread that waits for its
// events with no timeout does not wake while nothing happens; one that polls or runs a timer
// does, so a quiet spell shows it.

#include <QDir>
#include <QFile>
#include <QString>

namespace ThreadWakeups {

/// The voluntary context switches so far of the threads named `prefix...` (summed).
inline qint64 of(const QString& prefix)
{
    qint64 total = 0;
    const QString task = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(task + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool named = false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                named = QString::fromUtf8(line.mid(5).trimmed()).startsWith(prefix);
            else if (named && line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLongLong();
        }
    }
    return total;
}

/// The number of threads named `prefix...`.
inline int count(const QString& prefix)
{
    int n = 0;
    const QString task = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()).startsWith(prefix))
            ++n;
    }
    return n;
}

}
