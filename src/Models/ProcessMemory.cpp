#include "Models/ProcessMemory.h"

#include <QFile>
#include <QRegularExpression>
#include <unistd.h>

namespace ProcessMemory {

int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return int64_t(pages) * int64_t(pageSize);
}

int64_t physicalGigabytes(int64_t bytes)
{
    return int64_t(double(bytes) / 1073741824.0);
}

int64_t appMemoryMBFrom(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = file.readAll();
    for (const QByteArray& line : all.split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        return ok ? int64_t(kb >> 10) : -1;
    }
    return -1;
}

int64_t appMemoryMB()
{
    return appMemoryMBFrom(QStringLiteral("/proc/self/status"));
}

std::optional<Pressure> readPressure(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression line(QStringLiteral("^(some|full)\\s+avg10=([0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    double some = -1, full = 0;
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const double value = m.captured(2).toDouble();
        if (m.captured(1) == QLatin1String("some"))
            some = value;
        else
            full = value;
    }
    if (some < 0)
        return std::nullopt;
    if (full >= 10.0 || some >= 40.0)
        return Pressure::critical;
    if (some >= 10.0)
        return Pressure::warning;
    return Pressure::none;
}

}
