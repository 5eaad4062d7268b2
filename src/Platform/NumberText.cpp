#include "Platform/NumberText.h"

#include <cmath>

QString NumberText::shortest(double value, bool fractionDigit)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    if (text.contains(QLatin1Char('e')) && std::abs(value) < 1e15 && value == std::trunc(value))
        text = QString::number(qint64(value)); // whole numbers written out, not in exponent form
    if (fractionDigit && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
