#pragma once
// Indented JSON text with every object's members in sorted order, two spaces per level, " : "
// between a member's name and value, and "/" written as "\/" — the layout of the files that
// the documents library and the subtitle exports write. Any JSON reader reads it back.

#include <QByteArray>
#include <QJsonValue>

namespace PrettyJson {
/// The value as indented UTF-8 text (no line break after the last character).
QByteArray encode(const QJsonValue& value);
}
