#include "Platform/WaylandPanelRules.h"

#include "Platform/DesktopSession.h"

#include <QGuiApplication>

namespace WaylandPanelRules {

bool mayShow()
{
    if (!DesktopSession::current().isWayland())
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString title(const QString& name) { return QStringLiteral("Quorvel panel ") + name; }

} // namespace WaylandPanelRules
