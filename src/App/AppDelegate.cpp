#include "App/AppDelegate.h"

#include "App/DebugConsole.h"
#include "App/DebugConsoleWindowView.h"
#include "App/WindowRegistry.h"
#include "Platform/AppInstanceService.h"
#include "Platform/StdoutLog.h"
#include "UI/MainWindow/MainWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), m_service(std::make_unique<AppInstanceService>()) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::registerWindows()
{
    WindowRegistry& windows = WindowRegistry::shared();
    connect(&windows, &WindowRegistry::windowOpened, this, [](const QString& identifier, const QString&) {
        StdoutLog::line(QStringLiteral("AppDelegate"), QStringLiteral("Opened window %1").arg(identifier));
    });
    windows.registerWindow(QStringLiteral("debug-console"), QStringLiteral("Debug Console"), [](const QString&) -> QWidget* {
        auto* view = new DebugConsoleWindowView();
        // Bottom-trailing corner of the screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            view->move(area.right() - 700 - 16, area.bottom() - 400 - 48);
        }
        return view;
    });
}

void AppDelegate::applicationDidFinishLaunching()
{
    registerWindows();
    m_service->openURLHandler = [this](const QString& url) { return openURL(url); };
    connect(m_service.get(), &AppInstanceService::activateRequested, this, [this] {
        if (m_mainWindow) {
            m_mainWindow->show();
            m_mainWindow->raise();
            m_mainWindow->activateWindow();
        }
    });

    m_mainWindow = new MainWindow();
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* appMenu = m_mainWindow->menuBar()->addMenu(QStringLiteral("&Quorvel"));
    QAction* console = appMenu->addAction(QStringLiteral("Show Debug Console"), this, &AppDelegate::openDebugConsole);
    console->setShortcut(QKeySequence(QStringLiteral("Alt+Ctrl+D")));
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Quorvel"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    m_mainWindow->show();
}

void AppDelegate::applicationWillTerminate() {}

void AppDelegate::openDebugConsole() { WindowRegistry::shared().open(QStringLiteral("debug-console")); }

QString AppDelegate::openURL(const QString& url)
{
    const QUrl parsed(url);
    // "halcyra://debug-console": the target is the host part (a path form is accepted too).
    const QString target = (parsed.host().isEmpty() ? parsed.path() : parsed.host()).remove(QLatin1Char('/')).toLower();
    if (target == QLatin1String("debug-console")) {
        openDebugConsole();
        return {};
    }
    DebugConsole::shared().log(QStringLiteral("Unknown app link: %1").arg(url), DebugConsole::LogLevel::warning, QStringLiteral("App"));
    return QStringLiteral("Unknown app link: %1").arg(url);
}
