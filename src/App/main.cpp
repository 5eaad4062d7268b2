#include "App/AppDelegate.h"
#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Platform/AppInstanceService.h"
#include "Platform/SettingsStore.h"
#include "Base/SettingsTable.h"
#include "Platform/StdoutLog.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    const auto request = AppInstanceService::parseArguments(QApplication::arguments());
    if (auto claimed = delegate.instanceService()->claim(); !claimed) {
        if (claimed.error() == AppInstanceService::Error::alreadyRunning) {
            // Another Quorvel runs: hand it what we were asked to do, and leave.
            auto forwarded = AppInstanceService::forward(request);
            if (!forwarded) {
                std::fprintf(stderr, "%s\n", qPrintable(forwarded.error()));
                return 1;
            }
            if (!forwarded->isEmpty())
                std::printf("%s\n", qPrintable(*forwarded));
            return 0;
        }
        StdoutLog::line(QStringLiteral("App"), AppInstanceService::description(claimed.error()) + QStringLiteral(" Running without single-instance support."));
    }

    Theme::applyAppearance(app, SettingsStore::shared().value(Settings::appearanceMode));
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quorvel %1 (%2) starting").arg(QStringLiteral(QUORVEL_VERSION), QStringLiteral(QUORVEL_BUILD_NUMBER)));
    delegate.setStartsInBackground(request.background);
    delegate.applicationDidFinishLaunching();
    for (const QString& url : request.urls)
        delegate.openURL(url);
    if (request.readSelection)
        delegate.readSelectedText(QString(), [](const QString& error) {
            if (!error.isEmpty())
                StdoutLog::line(QStringLiteral("Services"), error);
        });

    // The flags for reading aloud and meeting recording, in this first instance.
    if (request.readTextAloud || request.startMeetingRecording || request.stopMeetingRecording)
        delegate.performLaunchRequest(request);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    const int rc = app.exec();
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quit"));
    return rc;
}
