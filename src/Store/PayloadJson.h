#pragma once
// Strict readers shared by the JSON payloads a `Meeting` keeps: a value must be present and of
// the right type, otherwise the reader gives nothing and the payload fails to decode.

#include <QJsonObject>
#include <QStringList>
#include <optional>

namespace PayloadJson {
/// An array whose every element is a string.
std::optional<QStringList> stringList(const QJsonObject& o, const QString& key);
}
