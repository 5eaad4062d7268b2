#pragma once
// The application delegate: the launch sequence, the app's windows and panels, the D-Bus
// presence (single instance, app links, Read Selection) and termination.

#include <QObject>
#include <QPointer>
#include <memory>

class AppInstanceService;
class AppState;
class FloatingPanel;
class SettingsStore;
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

    /// Creates the nine floating panels and binds each to the state that shows it.
    void makePanels(AppState& state);
    /// One-time copy of the old autocomplete instructions into the shared instructions.
    static void migrateCustomInstructions(SettingsStore& settings);
    /// Moves the agent's brain from the system language model to the selected local model
    /// once that model is downloaded (unless the user chose explicitly). True when it moved.
    static bool migrateAgentBrain(SettingsStore& settings, AppState& state);

    FloatingPanel* dictationPanel = nullptr;
    FloatingPanel* ttsPanel = nullptr;
    FloatingPanel* agentResultPanel = nullptr;
    FloatingPanel* subtitlePanel = nullptr;
    FloatingPanel* clipboardToastPanel = nullptr;
    FloatingPanel* errorToastPanel = nullptr;
    FloatingPanel* docsHintPanel = nullptr;
    FloatingPanel* vsCodeHintPanel = nullptr;
    FloatingPanel* browserAutomationHintPanel = nullptr;

    MainWindow* mainWindow() const { return m_mainWindow; }
    AppInstanceService* instanceService() const { return m_service.get(); }

private slots:
    void onPrepareForSleep(bool goingToSleep);

private:
    void registerWindows();
    void observeWakeUps();

    std::unique_ptr<AppInstanceService> m_service;
    QPointer<MainWindow> m_mainWindow;
};
