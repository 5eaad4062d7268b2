#pragma once
// The application delegate: the launch sequence, the app's windows and panels, the D-Bus
// presence (single instance, app links, Read Selection) and termination.

#include <QObject>
#include <QPointer>
#include <memory>

class AppInstanceService;
#include "UI/MainWindow/MainWindow.h"

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    /// Runs the launch sequence once.
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    /// Opens (or raises) the Debug Console window.
    void openDebugConsole();
    /// Routes an app link ("halcyra://debug-console"). Returns an error text, empty when handled.
    QString openURL(const QString& url);

    MainWindow* mainWindow() const { return m_mainWindow; }
    AppInstanceService* instanceService() const { return m_service.get(); }

private:
    void registerWindows();

    std::unique_ptr<AppInstanceService> m_service;
    QPointer<MainWindow> m_mainWindow;
};
