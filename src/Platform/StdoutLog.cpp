#include "Platform/StdoutLog.h"

#include <cstdio>
#include <mutex>

namespace StdoutLog {
void line(const QString& component, const QString& message)
{
    static std::mutex m;
    const QByteArray text = (QLatin1Char('[') + component + QStringLiteral("] ") + message + QLatin1Char('\n')).toUtf8();
    std::lock_guard lock(m);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}
}
