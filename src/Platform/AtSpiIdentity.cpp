#include "Platform/AtSpiIdentity.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiForward.h"

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace AtSpiIdentity {
QString of(const AtSpiElement& element)
{
    if (!element)
        return {};
    ATSPI_CALL_ON_THREAD(QString, QString(), of(element));
    const auto* object = reinterpret_cast<const AtspiObject*>(element.raw());
    const QString bus = object->app && object->app->bus_name ? QString::fromUtf8(object->app->bus_name) : QString();
    const QString path = object->path ? QString::fromUtf8(object->path) : QString();
    return bus + QLatin1Char(':') + path;
}
}
