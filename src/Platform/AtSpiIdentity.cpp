#include "Platform/AtSpiIdentity.h"

#include "Platform/AtSpiAccess.h"

#include <atspi/atspi.h>

namespace AtSpiIdentity {
QString of(const AtSpiElement& element)
{
    if (!element)
        return {};
    const auto* object = reinterpret_cast<const AtspiObject*>(element.raw());
    const QString bus = object->app && object->app->bus_name ? QString::fromUtf8(object->app->bus_name) : QString();
    const QString path = object->path ? QString::fromUtf8(object->path) : QString();
    return bus + QLatin1Char(':') + path;
}
}
