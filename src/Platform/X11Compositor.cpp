#include "Platform/X11Compositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace X11Compositor {
bool isRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    // Qt's X11 connection follows the owner of _NET_WM_CM_S<screen> from the server's selection
    // events (XFixes), so the answer is what it last heard: asking the server here was a round
    // trip on the main thread at each show and hide of a panel.
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return false;
    return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen) != nullptr;
}
}
