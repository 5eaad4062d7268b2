#include "UI/Canvas/CanvasScreens.h"

#include "Base/WindowRegistry.h"
#include "UI/Canvas/CanvasLibraryView.h"
#include "UI/Canvas/CanvasWindowHost.h"

namespace CanvasScreens {

QWidget* makeLibrary(QWidget* parent)
{
    return new CanvasLibraryView(CanvasScreenServices::shared(), parent);
}

void installCanvasWindows()
{
    WindowRegistry& windows = WindowRegistry::shared();
    windows.registerWindow(QStringLiteral("canvas"), QStringLiteral("Canvas"),
                           [](const QString& noteId) -> QWidget* { return new ExcalidrawCanvasWindowHost(noteId, CanvasScreenServices::shared()); });
    windows.registerWindow(QStringLiteral("canvas-classic"), QStringLiteral("Canvas (classic)"),
                           [](const QString& noteId) -> QWidget* { return new CanvasWindowHost(noteId, CanvasScreenServices::shared()); });
}

}
