#include "Meetings/SrtTimestamp.h"

#include <cmath>

qint64 wholeMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15)
        return 0;
    return qint64(std::llround(seconds * 1000.0));
}

namespace {
QString cueTime(double seconds, QChar beforeMillis)
{
    const qint64 ms = wholeMilliseconds(seconds);
    const qint64 whole = ms / 1000;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(beforeMillis)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
}

QString srtTimestamp(double seconds) { return cueTime(seconds, QLatin1Char(',')); }

QString vttTimestamp(double seconds) { return cueTime(seconds, QLatin1Char('.')); }
