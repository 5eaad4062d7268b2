// The entry of the web host's module (libquorvel-canvasweb.so), which the app loads when the
// first diagram is opened (App/CanvasWebLoader): the scheme is declared to the web engine before
// its first page, then each call makes a host widget. The module is the only part of the app
// that links Qt WebEngine.

#include "Canvas/WebHost/ExcalidrawCanvasView.h"
#include "Canvas/WebHost/ExcalidrawSchemeHandler.h"

#include <mutex>

extern "C" __attribute__((visibility("default"))) QWidget* quorvel_canvasweb_make(const ExcalidrawHost::Config& config, QWidget* parent)
{
    static std::once_flag declared;
    std::call_once(declared, [] { ExcalidrawSchemeHandler::registerScheme(); });
    return new ExcalidrawCanvasView(config, parent);
}
