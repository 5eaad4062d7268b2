#include "Platform/DisplayPower.h"

#include "Platform/X11ProcessSetup.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

QString DisplayPower::sleepNow()
{
    Display* d = X11ProcessSetup::openConnection(nullptr);
    if (!d)
        return QStringLiteral("no X11 display");
    int event = 0, error = 0;
    bool ok = DPMSQueryExtension(d, &event, &error) && DPMSCapable(d);
    if (ok) {
        DPMSEnable(d);
        ok = DPMSForceLevel(d, DPMSModeOff) != 0;
        XSync(d, False);
    }
    X11ProcessSetup::closeConnection(d);
    return ok ? QString() : QStringLiteral("the display does not support power saving");
}
