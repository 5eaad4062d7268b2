#include "App/DebugConsole.h"
#include "App/Theme.h"
#include "Platform/SettingsStore.h"
#include "Platform/StdoutLog.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setQuitOnLastWindowClosed(false);

    Theme::applyAppearance(app, SettingsStore::shared().stringOr(QStringLiteral("appearanceMode"), QStringLiteral("dark")));
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quorvel %1 (%2) starting").arg(QStringLiteral(QUORVEL_VERSION), QStringLiteral(QUORVEL_BUILD_NUMBER)));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.setMinimumSize(900, 600);
    window.resize(1100, 720);
    auto* appMenu = window.menuBar()->addMenu(QStringLiteral("&Quorvel"));
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Quorvel"), &app, &QApplication::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    window.setCentralWidget(new QLabel(QString(), &window));
    window.show();

    DebugConsole::shared().log(QStringLiteral("Quorvel started"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    const int rc = app.exec();
    StdoutLog::line(QStringLiteral("App"), QStringLiteral("Quit"));
    return rc;
}
