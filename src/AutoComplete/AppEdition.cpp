#include "AutoComplete/AppEdition.h"

#ifndef QUORVEL_APP_ID
#define QUORVEL_APP_ID ""
#endif

namespace AppEditions {

QString rawValue(AppEdition edition)
{
    switch (edition) {
    case AppEdition::appStore: return QStringLiteral("appstore");
    case AppEdition::direct: return QStringLiteral("direct");
    case AppEdition::test: return QStringLiteral("test");
    }
    return QStringLiteral("direct");
}

std::optional<AppEdition> fromRawValue(const QString& raw)
{
    for (AppEdition e : {AppEdition::appStore, AppEdition::direct, AppEdition::test})
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

AppEdition fromBundleIdentifier(const QString& identifier)
{
    if (identifier == QLatin1String("com.ternwick.halcyra"))
        return AppEdition::appStore;
    if (identifier == QLatin1String("com.halcyra.app.test") || identifier == QLatin1String("com.halcyra.app.debug"))
        return AppEdition::test;
    return AppEdition::direct;
}

QString bundleIdentifier()
{
    return QStringLiteral(QUORVEL_APP_ID);
}

AppEdition current()
{
    static const AppEdition edition = fromBundleIdentifier(bundleIdentifier());
    return edition;
}

}
