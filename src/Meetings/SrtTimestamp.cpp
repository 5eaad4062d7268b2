#include "Meetings/SrtTimestamp.h"

#include <cmath>
#include <limits>

QString srtTimestamp(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max() / 1000))
        seconds = 0;
    const qint64 whole = qint64(seconds);
    const int millis = int((seconds - double(whole)) * 1000.0);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}
