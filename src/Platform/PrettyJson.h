#pragma once
// The one pretty JSON writer of the files the documents library and the subtitle projects and
// exports write: two spaces per level, " : " between key and value, one member per line, "/"
// written as "\/", numbers in their shortest form that reads back the same. Objects list their
// keys sorted, or in a given order first. Any JSON reader reads it back. Its compact form has
// the same escapes, order and numbers without any spaces or line breaks.

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

namespace PrettyJson {
/// `keyOrder`: keys written first in this order; the rest follow sorted.
QByteArray write(const QJsonValue& value, const QStringList& keyOrder = {});
/// The same on one line: no spaces, no line breaks.
QByteArray writeCompact(const QJsonValue& value, const QStringList& keyOrder = {});
/// The value with every object's keys sorted (no line break after the last character).
inline QByteArray encode(const QJsonValue& value) { return write(value); }
/// The shortest decimal text that reads back as `value` ("1.5", "3723.456", "2").
QString number(double value);
}
