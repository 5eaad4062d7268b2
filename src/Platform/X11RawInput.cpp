#include "Platform/X11RawInput.h"

#include <QByteArray>

#include <X11/extensions/XInput2.h>

namespace X11RawInput {

int xtestKeyboardDevice(Display* display)
{
    int device = -1;
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (qstrcmp(devices[i].name, "Virtual core XTEST keyboard") == 0)
                device = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
    }
    return device;
}

void selectRawEvents(Display* display, bool buttons)
{
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    if (buttons)
        XISetMask(mask, XI_RawButtonPress);
    XIEventMask eventMask{XIAllMasterDevices, int(sizeof mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
}
}
