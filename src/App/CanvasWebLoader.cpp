#include "App/CanvasWebLoader.h"

#include "Canvas/ExcalidrawHost.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <dlfcn.h>
#include <unistd.h>

// Qt GUI's global context that the web engine's views share (exported by Qt GUI; its setter is
// what the application object calls at start when Qt::AA_ShareOpenGLContexts is set then).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace CanvasWebLoader {
namespace {
using Make = QWidget* (*)(const ExcalidrawHost::Config&, QWidget*);

Make module()
{
    static const Make make = []() -> Make {
        // What the application object would have made at start for the web engine: the shared
        // context, made now, before the engine's library starts and looks for it.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (!qt_gl_global_share_context()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            if (context->create())
                qt_gl_set_global_share_context(context);
            else
                delete context; // the engine then draws without the GPU
        }
        // Found through the app's own library path (its RPATH), as the runtimes are.
        void* handle = dlopen("libquorvel-canvasweb.so", RTLD_NOW | RTLD_LOCAL);
        Make entry = handle ? reinterpret_cast<Make>(dlsym(handle, "quorvel_canvasweb_make")) : nullptr;
        if (!entry)
            StdoutLog::line(QStringLiteral("Excalidraw"), QStringLiteral("The diagram editor's web view could not be loaded: ")
                                                              + QString::fromLocal8Bit(dlerror()));
        return entry;
    }();
    return make;
}
}

void prepareBeforeApplication()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void install()
{
    ExcalidrawHost::install([](const ExcalidrawHost::Config& config, QWidget* parent) -> QWidget* {
        const Make make = module();
        return make ? make(config, parent) : nullptr;
    });
}
}
