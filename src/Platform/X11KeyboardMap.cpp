#include "Platform/X11KeyboardMap.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace X11KeyboardMap {
quint32 baseKeysym(quint32 keycode)
{
    if (keycode < 8 || keycode > 255 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* d = x11 ? x11->display() : nullptr;
    return d ? quint32(XkbKeycodeToKeysym(d, KeyCode(keycode), 0, 0)) : 0;
}
}
