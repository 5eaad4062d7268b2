#include "Store/PayloadJson.h"

#include <QJsonArray>

namespace PayloadJson {
std::optional<QStringList> stringList(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const auto& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}
}
