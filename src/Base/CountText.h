#pragma once
// A count with the word that fits it: "1 segment", "3 segments", "0 notes".

#include <QString>

namespace CountText {
inline QString of(qint64 count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}
}
