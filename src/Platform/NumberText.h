#pragma once
// Numbers as the logs and files write them: the shortest decimal text that reads back as the
// same double ("0.5", "3723.456"), with ".0" after a whole number where a fraction digit is
// wanted ("16000.0").

#include <QString>

namespace NumberText {
QString shortest(double value, bool fractionDigit = true);
}
