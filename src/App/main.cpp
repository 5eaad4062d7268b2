#include "App/AppDelegate.h"
#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Base/WaylandWindowHide.h"
#include "Platform/AppInstanceService.h"
#include "Platform/SettingsStore.h"
#include "Base/SettingsTable.h"
#include "App/CanvasWebLoader.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11ProcessSetup.h"
#include "Speech/OnnxRuntimeSession.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

int main(int argc, char** argv)
{
    // Before any thread exists: ONNX Runtime keeps no usage file outside the app's folders.
    OnnxRuntimeSession::preventUsageFiles();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto request = AppInstanceService::parseArguments(arguments);
    const auto handOver = [&request] {
        auto forwarded = AppInstanceService::forward(request);
        if (!forwarded) {
            std::fprintf(stderr, "%s\n", qPrintable(forwarded.error()));
            return 1;
        }
        if (!forwarded->isEmpty())
            std::printf("%s\n", qPrintable(*forwarded));
        return 0;
    };
    // Reading aloud, recording, the selection and the dictation key are asked of the running
    // app, never done by this process: where Quorvel is installed as a service of the session
    // bus, the bus starts it in the background first; with nothing to ask or start, the command
    // says so and ends. The request is one D-Bus call, so this process never connects to the
    // display: a desktop shortcut runs it at every press, and KWin, before it answers a new
    // client whose desktop entry lists extra Wayland interfaces (ours lists fake input), reads
    // the client's whole program file on its own main thread. The whole desktop stood still
    // for that (about a second for a development build, 0.2 s for a stripped one), and the
    // dictation started that much later.
    if (request.isOneShot()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
        return handOver();
    }

    // Xlib's threads and extensions are set up while this is the only thread (see X11ProcessSetup).
    X11ProcessSetup::prepareBeforeApplication();
    // The diagram canvas's web view is loaded when a diagram is first opened (CanvasWebLoader).
    CanvasWebLoader::prepareBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    // The windows' icon for X11 window managers and task bars (Wayland compositors take the
    // desktop entry's): the installed theme's, else the one built in.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvel"), QIcon(QStringLiteral(":/icons/quorvel.svg"))));
    QApplication::setQuitOnLastWindowClosed(false);
    X11ProcessSetup::drainWith(&app);
    // On Wayland a window closes once its last frame has been answered (see WaylandWindowHide).
    WaylandWindowHide::install();

    CanvasWebLoader::install();
    AppDelegate delegate;
    const auto claimed = delegate.instanceService()->claim();
    if (!claimed && claimed.error() == AppInstanceService::Error::alreadyRunning)
        return handOver(); // another Quorvel runs: hand it what we were asked to do, and leave
    if (!claimed)
        StdoutLog::line(QStringLiteral("App"), AppInstanceService::description(claimed.error()) + QStringLiteral(" Running without single-instance support."));

    Theme::applyAppearance(app, SettingsStore::shared().value(Settings::appearanceMode));
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quorvel %1 (%2) starting").arg(QStringLiteral(QUORVEL_VERSION), QStringLiteral(QUORVEL_BUILD_NUMBER)));
    delegate.setStartsInBackground(request.background);
    delegate.applicationDidFinishLaunching();
    for (const QString& url : request.urls)
        delegate.openURL(url);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    const int rc = app.exec();
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quit"));
    return rc;
}
