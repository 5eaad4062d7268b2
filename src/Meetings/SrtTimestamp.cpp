#include "Meetings/SrtTimestamp.h"

#include <cmath>
#include <limits>

QString srtTimestamp(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max() / 1000))
        seconds = 0;
    // Whole milliseconds first: cutting the binary fraction would write 2.57 s as 2,569.
    const qint64 totalMillis = qint64(std::llround(seconds * 1000.0));
    const qint64 whole = totalMillis / 1000;
    const int millis = int(totalMillis % 1000);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}
