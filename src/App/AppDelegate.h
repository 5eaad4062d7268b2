#pragma once
// The application delegate: the launch sequence, the app's windows and panels, the D-Bus
// presence (single instance, app links, Read Selection) and termination.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AppInstanceService;
class AppMenuCommands;
class AppState;
class FloatingPanel;
class MenuBarExtra;
class HotkeyManager;
class SettingsStore;
#include "Platform/AppInstanceService.h"
#include "UI/MainWindow/MainWindow.h"

class DebugConsoleWindowView;
class PermissionsManager;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    /// Runs the launch sequence once.
    void applicationDidFinishLaunching();
    /// "--background": the launch shows no main window (an AI client's relay started the app).
    void setStartsInBackground(bool background) { m_startsInBackground = background; }
    void applicationWillTerminate();

    /// Opens (or raises) the Debug Console window.
    void openDebugConsole();
    /// The Debug Console window, its permission dots following `permissions`.
    static DebugConsoleWindowView* makeDebugConsole(PermissionsManager& permissions);
    /// Routes an app link ("halcyra://debug-console"). Returns an error text, empty when handled.
    QString openURL(const QString& url);
    /// Brings the main window back (reopen, "Open Quorvel").
    void showMainWindow();

    /// The "Read Selection" service: reads `text`, or the selection of the frontmost app when it
    /// is empty. `done` gets "No text selected", why nothing can be read, or empty.
    void readSelectedText(const QString& text, std::function<void(const QString& error)> done);
    /// The first launch step: the app's data, config and cache folders made private (0700),
    /// and what a write killed in an earlier run left behind removed.
    static void preparePrivateFolders();
    /// Hands a selection to reading aloud. The error text, or empty when reading started.
    static QString readSelection(AppState& state, const std::optional<QString>& text);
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
    FloatingPanel* modelChoiceHintPanel = nullptr;
    FloatingPanel* agentSetupHintPanel = nullptr;

    MainWindow* mainWindow() const { return m_mainWindow; }
    AppInstanceService* instanceService() const { return m_service.get(); }
    AppMenuCommands* menuCommands() const { return m_menuCommands; }
    MenuBarExtra* menuBarExtra() const { return m_menuBarExtra; }

    /// Builds the main window with its menus and the tray item (or the menu fallback).
    void makeMainWindow(AppState& state);

private slots:
    void onPrepareForSleep(bool goingToSleep);

private:
    void registerWindows();
    void observeWakeUps();

    std::unique_ptr<AppInstanceService> m_service;
    bool m_startsInBackground = false;
    /// The shared hotkey manager, taken at launch; stopped at termination.
    HotkeyManager* hotkeyManager = nullptr;
    QPointer<MainWindow> m_mainWindow;
    AppMenuCommands* m_menuCommands = nullptr;
    MenuBarExtra* m_menuBarExtra = nullptr;
};
