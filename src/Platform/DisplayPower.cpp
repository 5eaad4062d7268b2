#include "Platform/DisplayPower.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

QString DisplayPower::sleepNow()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return QStringLiteral("no X11 display");
    int event = 0, error = 0;
    bool ok = DPMSQueryExtension(d, &event, &error) && DPMSCapable(d);
    if (ok) {
        DPMSEnable(d);
        ok = DPMSForceLevel(d, DPMSModeOff) != 0;
        XSync(d, False);
    }
    XCloseDisplay(d);
    return ok ? QString() : QStringLiteral("the display does not support power saving");
}
