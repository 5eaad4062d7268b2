#include "App/AppDelegate.h"
#include "UI/Kit/AccessibleButtons.h"

#include <QThreadPool>
#include "UI/Kit/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"
#include "AutoComplete/SettingsTable.h"
#include "Assistant/SettingsTable.h"
#include "App/SettingsTable.h"
#include "UI/Assistant/AgentResultOverlayView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Assistant/AssistantWindows.h"
#include "UI/ImageGenerator/ImageGeneratorPanelController.h"
#include "UI/Canvas/CanvasScreens.h"
#include "State/AppWiringReadAloud.h"

#include "App/AppMenuCommands.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/ReadAloudLimits.h"
#include "Platform/DesktopSession.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/PortalParentWindow.h"
#include "Platform/WaylandPanelRules.h"
#include "System/TextInjectionService.h"
#include "State/AppState.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/DictationEngineDefaults.h"
#include "State/AppWiring.h"
#include "State/AppWiringServer.h"
#include "State/AppWiringSubtitles.h"
#include "Server/AgentActions.h"
#include "App/MenuBarExtra.h"
#include "Base/Theme.h"
#include "Base/UpdateManager.h"
#include "Assistant/MCPActionRelay.h"
#include "Assistant/PendingActionStore.h"
#include "Assistant/SelectionAssistantShortcut.h"
#include "Assistant/WorkJournalSampler.h"
#include "Assistant/WorkJournalSettings.h"
#include "UI/Assistant/SelectionPopupPanel.h"
#include "System/PermissionsManager.h"
#include "System/TextAccessibilityHelper.h"
#include "Base/DebugConsole.h"
#include "Base/FloatingPanel.h"
#include "App/ToastViews.h"
#include "Platform/SettingsStore.h"
#include "App/DebugConsoleWindowView.h"
#include "Base/WindowRegistry.h"
#include "Platform/AppInstanceService.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/LoginSession.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "State/AppWiringAutoComplete.h"
#include "System/HotkeyManager.h"
#include "System/PermissionsManager.h"
#include "Store/StorePreparation.h"
#include "App/UserProfileSync.h"
#include "App/DictationOverlayBinder.h"
#include "Meetings/MeetingAppMonitor.h"
#include "Models/ModelManager.h"
#include "Models/ModelRuntimeLaunch.h"
#include "Platform/DesktopColorScheme.h"
#include "App/MainWindowContent.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "Platform/WorkPool.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), m_service(std::make_unique<AppInstanceService>())
{
}

AppDelegate::~AppDelegate()
{
    for (FloatingPanel* p : {dictationPanel, ttsPanel, agentResultPanel, subtitlePanel, clipboardToastPanel, errorToastPanel,
                             docsHintPanel, vsCodeHintPanel, browserAutomationHintPanel})
        delete p;
    delete m_menuBarExtra;
    delete m_mainWindow.data();
}

DebugConsoleWindowView* AppDelegate::makeDebugConsole(PermissionsManager& permissions)
{
    // The footer's dots show what the permission checks found, and follow them.
    auto* view = new DebugConsoleWindowView(DebugConsole::shared(), [&permissions] {
        return std::array<bool, 3>{permissions.hasMicrophonePermission(), permissions.hasSpeechRecognitionPermission(),
                                   permissions.hasAccessibilityPermission()};
    });
    connect(&permissions, &PermissionsManager::permissionChanged, view, &DebugConsoleWindowView::refreshPermissions);
    return view;
}

void AppDelegate::registerWindows()
{
    WindowRegistry& windows = WindowRegistry::shared();
    installAssistantWindows();
    installImageGeneratorPanel();
    CanvasScreens::installCanvasWindows();
    connect(&windows, &WindowRegistry::windowOpened, this, [](const QString& identifier, const QString&) {
        StdoutLog::line(QStringLiteral("AppDelegate"), QStringLiteral("Opened window %1").arg(identifier));
    });
    windows.registerWindow(QStringLiteral("debug-console"), QStringLiteral("Debug Console"), [](const QString&) -> QWidget* {
        auto* view = makeDebugConsole(PermissionsManager::shared());
        PermissionsManager::shared().checkAllPermissionsInBackground();
        // Bottom-trailing corner of the screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            view->move(area.right() - 700 - 16, area.bottom() - 400 - 48);
        }
        return view;
    });
}

void AppDelegate::preparePrivateFolders()
{
    for (const QString& problem : AppPaths::securePrivateFolders())
        StdoutLog::line(QStringLiteral("App"), problem);
    int leftovers = 0;
    for (const QString& folder : {AppPaths::dataFolder(), AppPaths::configFolder(), AppPaths::cacheFolder()})
        leftovers += PrivateFile::removeLeftovers(folder);
    if (leftovers > 0)
        StdoutLog::line(QStringLiteral("App"), QStringLiteral("Removed %1 partly written file(s) of an earlier run").arg(leftovers));
}

void AppDelegate::applicationDidFinishLaunching()
{
    AccessibleButtons::install(); // before any window is shown and asked about
    preparePrivateFolders();
    registerWindows();
    m_service->openURLHandler = [this](const QString& url) { return openURL(url); };
    m_service->readSelectionHandler = [this](const QString& text, std::function<void(const QString&)> done) {
        readSelectedText(text, std::move(done));
    };
    connect(m_service.get(), &AppInstanceService::activateRequested, this, &AppDelegate::showMainWindow);

    AppState& state = AppState::shared();
    SettingsStore& settings = SettingsStore::shared();

    // Global hotkeys first; Read Selection, the store and the profile sync are started by their
    // own steps where this build has them.
    hotkeyManager = &HotkeyManager::shared();
    hotkeyManager->setupHotkeys();
    // The stop key and the end of a dictation follow the app state (once set-up has returned).
    QMetaObject::invokeMethod(this, [this] { wireHotkeys(AppState::shared(), *hotkeyManager); }, Qt::QueuedConnection);
    AppState* s = &state;
    connect(hotkeyManager, &HotkeyManager::startDictationRequested, s, [s] { s->startDictation(); }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::startAgentDictationRequested, s, [s] { s->startDictation(TranscriptionMode::agent); }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::stopDictationRequested, s, [s] { s->stopDictation(); }, Qt::QueuedConnection);
    // Recording starts at the key press; a press that becomes no dictation drops what it heard.
    connect(hotkeyManager, &HotkeyManager::dictationKeyPressed, s, [s] {
        if (DictationEngine* engine = s->dictationEngine())
            engine->prepareRecording();
    }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::dictationKeyPressEnded, s, [s] {
        if (DictationEngine* engine = s->dictationEngine())
            engine->discardPreparedRecording();
    }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::noticeRequested, s, [s](const QString& message) { s->notices().showErrorToast(message, std::nullopt, 6); },
            Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::stopAllRequested, s, [s] { s->stopAll(); }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::chatDictationRequested, s, [s] { s->startChatDictation(); }, Qt::QueuedConnection);
    connect(hotkeyManager, &HotkeyManager::readAloudRequested, s, [s](bool streaming) { s->readSelectedTextAloud(streaming); }, Qt::QueuedConnection);
    // `quorvel --toggle-dictation` (a desktop's own shortcut running it): a press of a toggle key.
    // The desktop's own shortcuts (Wayland): a press-only one runs --toggle-dictation, once
    // more for every repeat while held; a compositor that binds releases runs the key-down /
    // key-up pair. Both go through the hotkeys' own logic, as the dictation key would.
    m_service->toggleDictationHandler = [hm = hotkeyManager](std::optional<qint64> launchedAtMs) {
        hm->desktopToggle(launchedAtMs ? std::optional(std::chrono::milliseconds(*launchedAtMs)) : std::nullopt);
        return QString();
    };
    m_service->dictationKeyHandler = [hm = hotkeyManager](bool down) {
        hm->desktopDictationKey(down);
        return QString();
    };
    // On Wayland the input route is opened at launch and kept: GNOME asks the user once, in its
    // remote interaction dialog, and the user is told first what it is for (typing: GNOME lets
    // no app's clipboard reach another app, so nothing is pasted there).
    if (DesktopSession::current().isWayland()) {
        if (DesktopSession::current().keyRouteAsksApproval())
            DesktopNotifications::shared().post({QStringLiteral("Quorvel needs to type for you"),
                                                 QStringLiteral("%1 will ask whether Quorvel may use remote interaction: allow it so that "
                                                                "dictated text can be typed into the apps whose fields do not take it "
                                                                "directly. It asks once while "
                                                                "Quorvel runs.").arg(DesktopSession::current().displayName()),
                                                 {}, false});
        // The portal's approval dialog shows over the window the user is in, when it is ours.
        PortalParentWindow::start();
        TextInjectionService::shared().openInputRoute();
        // The clipboard's own connection (data-control), opened off the main thread before the
        // first paste needs it.
        WaylandDataControl::open();
        // Floating panels that keep off the focus and in their place, where the compositor
        // takes rules for that (sway's IPC) or gives its shell's roles (KDE Plasma).
        WaylandPanelRules::install();
    }
    // The store is prepared without holding up the launch.
    QMetaObject::invokeMethod(this, [] { StorePreparation::prepareStore(); }, Qt::QueuedConnection);
    migrateCustomInstructions(settings);
    UserProfileSyncManager::shared();
    if (!settings.value(Settings::hasCompletedOnboarding))
        state.windowState().setShowOnboarding(true);
    migrateAgentBrain(settings, state);
    // The GGUF model cache learns the catalogue and the models folder; idle unloading starts.
    ModelRuntimeLaunch::start(ModelManager::shared());
    state.preloadSTTModel();
    // The text pipeline's tables are compiled before the first dictation needs them, off the
    // main thread.
    WorkPool::instance()->start([] { TranscriptCleanup::prepare(); });
    // The microphone's connection to the sound server is made now, so that a press opens only
    // the stream and what the user says from the press on is recorded.
    WorkPool::instance()->start([] { DictationEngineDefaults::connectMicrophone(); });
    makePanels(state);
    // The local WebSocket server; the D-Bus methods share its read-aloud and recording actions.
    wireServer(state, *m_service);
    // Autocomplete: the ghost-text panel exists from now on; the keyboard is watched while
    // "autoCompleteEnabled" is on.
    wireAutoComplete(state, hotkeyManager);
    // The work journal follows its settings from here on (it samples only while it is on).
    WorkJournalSampler::shared().start();
    // The selection assistant's shortcut (Ctrl+Shift+Space unless changed) toggles its popup.
    auto* selectionShortcut = new SelectionAssistantShortcut(nullptr, this, &settings);
    connect(selectionShortcut, &SelectionAssistantShortcut::pressed, this, [] { SelectionPopupPanel::shared().toggle(); });
    // While a hotkey is being recorded its keys belong to the recording.
    connect(hotkeyManager, &HotkeyManager::capturingChanged, selectionShortcut, &SelectionAssistantShortcut::setPaused);
    connect(selectionShortcut, &SelectionAssistantShortcut::problemChanged, this, [](const QString& problem) {
        if (!problem.isEmpty())
            DebugConsole::shared().log(QStringLiteral("Selection assistant shortcut unavailable: %1").arg(problem),
                                       DebugConsole::LogLevel::warning, QStringLiteral("App"));
    });
    selectionShortcut->start();
    // The permissions are checked again once the launch has returned, off the main thread (the
    // microphone probe waits for the sound server, the accessibility one for its bus); nothing
    // waits for them.
    QMetaObject::invokeMethod(this, [] { PermissionsManager::shared().checkAllPermissionsInBackground(); }, Qt::QueuedConnection);
    // Meeting-app monitoring starts with the monitor (as its switch says).
    MeetingAppMonitor::shared();
    observeWakeUps();

    makeMainWindow(state);
    if (!m_startsInBackground)
        m_mainWindow->show();
}

void AppDelegate::makeMainWindow(AppState& state)
{
    // The appearance follows its setting while the app runs, and "system" the desktop's choice;
    // it is in place before the window's screens take their colours from it.
    Theme::followAppearance(*qApp, SettingsStore::shared(), this);

    m_mainWindow = new MainWindow(state, mainWindowContent());
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    installSettingsWindow(state);

    AppMenuCommands::Dependencies handlers;
    handlers.openSettings = [] { WindowRegistry::shared().open(QStringLiteral("settings")); };
    handlers.openDebugConsole = [this] { openDebugConsole(); };
    handlers.showMainWindow = [this] { showMainWindow(); };
    handlers.showHelp = [this, &state] {
        state.windowState().setSelectedTab(AppTab::documentation);
        showMainWindow();
    };
    handlers.quit = [] { QCoreApplication::quit(); };
    handlers.setMeetingDetection = [](bool on) { MeetingAppMonitor::shared().setMonitoringEnabled(on); };
    handlers.availability = [](AppMenuCommands::State& s) {
        s.meetingDetection = MeetingAppMonitor::shared().monitoringEnabled();
        // What exists in this build: the Settings window by its identifier, the model sheet
        // and the Models tab with the main window.
        s.hasSettingsWindow = WindowRegistry::shared().isRegistered(QStringLiteral("settings"));
        s.hasModelSheet = true;
        s.hasModelsTab = true;
        s.hasTextEnhancement = true; // direct dictation goes through the local language model
        // The menus show the desktop-wide hotkeys as they are bound, like every other screen.
        if (const HotkeyManager& hotkeys = HotkeyManager::shared(); hotkeys.isMonitoring()) {
            s.dictationHotkey = hotkeys.dictationHotkeyDescription();
            s.readAloudHotkey = hotkeys.readAloudHotkeyDescription();
            s.stopHotkey = HotkeyManager::hotkeyDisplayString(hotkeys.stopKeyCode(), hotkeys.stopModifiers());
        }
    };
    m_menuCommands = new AppMenuCommands(state, UpdateManager::shared(), SettingsStore::shared(), handlers, this);
    m_menuCommands->install(m_mainWindow->menuBar());
    connect(&HotkeyManager::shared(), &HotkeyManager::bindingsChanged, m_menuCommands, &AppMenuCommands::refresh);
    // The menu's "Meeting Detection" follows the Settings switch, and "Start Recording" in a
    // meeting-app notification brings the Meetings tab forward.
    connect(&MeetingAppMonitor::shared(), &MeetingAppMonitor::monitoringEnabledChanged, m_menuCommands, &AppMenuCommands::refresh);
    connect(&MeetingAppMonitor::shared(), &MeetingAppMonitor::meetingsRequested, this, [this, &state](const QString& failure) {
        state.windowState().setSelectedTab(AppTab::meetings);
        showMainWindow();
        if (!failure.isEmpty())
            state.notices().setErrorToast(QStringLiteral("Recording could not start: ") + failure);
    });

    AppState* s = &state;
    auto openOrSay = [](const QString& identifier, const QString& name) {
        if (!WindowRegistry::shared().open(identifier))
            DebugConsole::shared().log(QStringLiteral("The %1 window is not available in this build").arg(name), DebugConsole::LogLevel::info,
                                       QStringLiteral("App"));
    };
    MenuBarView::Actions actions;
    actions.startDictation = [s] { s->startDictation(); };
    actions.readSelection = [s] { s->readSelectedTextAloud(true); };
    actions.stopAll = [s] { s->stopAll(); };
    actions.openApp = [this] { showMainWindow(); };
    actions.openAssistant = [openOrSay] { openOrSay(QStringLiteral("assistant"), QStringLiteral("Assistant")); };
    actions.openWorkJournal = [openOrSay] { openOrSay(QStringLiteral("work-journal"), QStringLiteral("Work Journal")); };
    actions.toggleJournalPause = [] { WorkJournalSettings::shared().setIsPaused(!WorkJournalSettings::shared().isPaused()); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.setCategoryOverride = [s](std::optional<AppCategory> c) { s->dictationSettings().setManualCategoryOverride(c); };

    MenuBarExtra::Dependencies sources;
    sources.state = s;
    sources.hotkeys = &HotkeyManager::shared();
    sources.pending = &PendingActionStore::shared();
    sources.journal = &WorkJournalSettings::shared();
    sources.limits = [] { return MenuBarExtra::systemLimits(QSystemTrayIcon::isSystemTrayAvailable()); };
    m_menuBarExtra = new MenuBarExtra(sources, actions);
    connect(&PermissionsManager::shared(), &PermissionsManager::permissionChanged, m_menuBarExtra, &MenuBarExtra::refresh);
    const bool tray = m_menuBarExtra->install(m_menuCommands->menu(QStringLiteral("Quorvel")), m_menuCommands->action(QStringLiteral("quit")));
    // What AI clients are told about approving names the place this desktop has.
    MCPActionRelay::shared().setUsesTray(tray);
    StdoutLog::line(QStringLiteral("AppDelegate"), tray ? QStringLiteral("Tray icon installed")
                                                        : QStringLiteral("No system tray: the panel's actions are in the Quorvel menu"));
}

void AppDelegate::showMainWindow()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::readSelectedText(const QString& text, std::function<void(const QString&)> done)
{
    if (!text.isEmpty()) {
        done(readSelection(AppState::shared(), text));
        return;
    }
    // A selection past the limit is refused by its size as it is read, never copied whole.
    TextAccessibilityHelper::getSelectedText(std::nullopt, ReadAloudLimits::maxTextLength, [done](ReadAloudLimits::Selection selected) {
        done(selected.tooLong ? ReadAloudLimits::tooLongMessage() : readSelection(AppState::shared(), selected.text));
    });
}

QString AppDelegate::readSelection(AppState& state, const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return QStringLiteral("No text selected");
    // A selection too long is refused by its length, before anything copies it.
    if (ReadAloudLimits::isTooLong(text->size()))
        return ReadAloudLimits::tooLongMessage(text->size());
    StdoutLog::line(QStringLiteral("Services"), QStringLiteral("Read Selection invoked with %1 characters").arg(TextUnits::graphemeCount(*text)));
    state.readAloud(*text, std::nullopt, true);
    // The reading itself reports through the toast; the caller learns that nothing can be read.
    if (ReadAloudEngine* engine = state.readAloudEngine(); engine && !engine->unavailableReason().isEmpty())
        return QStringLiteral("Reading aloud is not available: ") + engine->unavailableReason();
    return {};
}

void AppDelegate::observeWakeUps()
{
    // logind announces sleep and wake on the system bus; after a wake the speech model is
    // loaded again. Where there is no logind (containers), nothing is observed.
    auto* session = new LoginSession(this);
    connect(session, &LoginSession::prepareForSleep, this, &AppDelegate::onPrepareForSleep);
    session->watchSleep();
}

void AppDelegate::onPrepareForSleep(bool goingToSleep)
{
    if (!goingToSleep)
        AppState::shared().preloadSTTModel();
}

void AppDelegate::applicationWillTerminate()
{
    if (hotkeyManager)
        hotkeyManager->stopMonitoring();
}

void AppDelegate::migrateCustomInstructions(SettingsStore& settings)
{
    if (settings.value(Settings::customInstructionsMigrated))
        return;
    const QString current = settings.value(Settings::aiCustomInstructions).trimmed();
    if (current.isEmpty()) {
        // Absent, the old instructions read as their default, which is not carried over either.
        const QString old = settings.value(Settings::autoCompleteCustomInstructions).trimmed();
        if (!old.isEmpty() && old != Settings::autoCompleteCustomInstructions.fallback)
            settings.set(Settings::aiCustomInstructions, old);
    }
    settings.set(Settings::customInstructionsMigrated, true);
}

bool AppDelegate::migrateAgentBrain(SettingsStore& settings, AppState& state)
{
    if (!settings.value(Settings::useAppleIntelligenceForAgent)
        || settings.value(Settings::agentBrainExplicitlyChosen)
        || !state.modelSelection().downloadedModels().contains(state.modelSelection().selectedLLMModel()))
        return false;
    settings.set(Settings::useAppleIntelligenceForAgent, false);
    StdoutLog::line(QStringLiteral("AppDelegate"), QStringLiteral("Migrated agent brain: Apple Intelligence (auto-seeded) → selected LLM (downloaded)"));
    return true;
}

void AppDelegate::makePanels(AppState& state)
{
    using Kind = FloatingPanel::Kind;
    // The overlays of dictation, read-aloud, agent results and subtitles host their own views
    // when those are built; until then the panel hosts an empty view.
    dictationPanel = new FloatingPanel(Kind::dictation);
    DictationOverlayBinder::install(state, dictationPanel);
    ttsPanel = new FloatingPanel(Kind::readAloud);
    installReadAloudOverlay(state, ttsPanel);
    agentResultPanel = new FloatingPanel(Kind::agentResult);
    installAgentResultOverlay(state.windowState(), agentResultPanel);
    subtitlePanel = new FloatingPanel(Kind::liveSubtitle, new QWidget);
    installSubtitleOverlay(subtitlePanel);

    auto follow = [this](FloatingPanel* panel, auto signalOwner, auto signal, std::function<bool()> shown,
                         std::function<bool()> compact = {}) {
        auto apply = [panel, shown, compact] {
            if (shown())
                panel->showPanel(compact ? compact() : false);
            else if (panel->isVisible())
                panel->hidePanel();
        };
        connect(signalOwner, signal, this, apply, Qt::QueuedConnection);
        apply();
    };
    AppState* s = &state;
    follow(dictationPanel, &s->dictationStatus(), &DictationStatus::dictationStateChanged, [s] {
        const auto k = s->dictationStatus().dictationState().kind();
        return k == DictationState::Kind::listening || k == DictationState::Kind::processing;
    }, [s] { return s->dictationSettings().compactOverlay(); });
    auto readAloudShown = [s] { return s->readAloudStatus().isGeneratingAudio() || s->readAloudStatus().isReading(); };
    follow(ttsPanel, &s->readAloudStatus(), &ReadAloudStatus::isReadingChanged, readAloudShown, [s] { return s->dictationSettings().compactOverlay(); });
    follow(ttsPanel, &s->readAloudStatus(), &ReadAloudStatus::isGeneratingAudioChanged, readAloudShown, [s] { return s->dictationSettings().compactOverlay(); });
    follow(agentResultPanel, &s->windowState(), &WindowState::showResultOverlayChanged, [s] { return s->windowState().showResultOverlay(); });

    auto* clipboardView = new ClipboardToastView;
    clipboardToastPanel = new FloatingPanel(Kind::clipboardToast, clipboardView);
    connect(&s->notices(), &Notices::clipboardToastChanged, clipboardView, [s, clipboardView] { clipboardView->setText(s->notices().clipboardToast()); });
    follow(clipboardToastPanel, &s->notices(), &Notices::clipboardToastChanged, [s] { return s->notices().clipboardToast().has_value(); });

    auto* errorView = new ErrorToastView;
    errorToastPanel = new FloatingPanel(Kind::errorToast, errorView);
    connect(&s->notices(), &Notices::errorToastChanged, errorView, [s, errorView] { errorView->setText(s->notices().errorToast()); });
    follow(errorToastPanel, &s->notices(), &Notices::errorToastChanged, [s] { return s->notices().errorToast().has_value(); });

    auto* docs = new HintView(Hints::googleDocs());
    docsHintPanel = new FloatingPanel(Kind::docsHint, docs);
    connect(docs, &HintView::buttonClicked, s, [s] {
        s->notices().setShowGoogleDocsAxHint(false);
        s->notices().setHasSeenGoogleDocsAxOnboarding(true);
    });
    follow(docsHintPanel, &s->notices(), &Notices::showGoogleDocsAxHintChanged, [s] { return s->notices().showGoogleDocsAxHint(); });

    auto* vsCode = new HintView(Hints::vsCode());
    vsCodeHintPanel = new FloatingPanel(Kind::vsCodeHint, vsCode);
    connect(vsCode, &HintView::buttonClicked, s, [s] {
        s->notices().setShowVSCodeAxHint(false);
        s->notices().setHasSeenVSCodeAxOnboarding(true);
    });
    follow(vsCodeHintPanel, &s->notices(), &Notices::showVSCodeAxHintChanged, [s] { return s->notices().showVSCodeAxHint(); });

    auto* browser = new HintView(Hints::browserAutomation(state.notices().browserAutomationDeniedAppName()));
    browserAutomationHintPanel = new FloatingPanel(Kind::browserAutomationHint, browser);
    connect(&s->notices(), &Notices::browserAutomationDeniedAppNameChanged, browser, [s, browser] {
        browser->setExplanation(Hints::browserAutomationExplanation(s->notices().browserAutomationDeniedAppName()));
    });
    connect(browser, &HintView::buttonClicked, s, [s](const QString& button) {
        // The app's own help for the permission, where it exists; the hint goes either way.
        if (button == QLatin1String("Open Settings") && !WindowRegistry::shared().open(QStringLiteral("help-accessibility")))
            s->debug.log(QStringLiteral("No help page for the accessibility permission"), DebugConsole::LogLevel::debug, QStringLiteral("App"));
        s->notices().setShowBrowserAutomationHint(false);
        s->notices().setHasSeenBrowserAutomationHint(true);
    });
    follow(browserAutomationHintPanel, &s->notices(), &Notices::showBrowserAutomationHintChanged, [s] { return s->notices().showBrowserAutomationHint(); });

    auto* modelChoice = new HintView(Hints::modelChoice());
    modelChoiceHintPanel = new FloatingPanel(Kind::modelChoiceHint, modelChoice);
    connect(modelChoice, &HintView::buttonClicked, s, [s](const QString& button) {
        s->notices().setShowModelChoiceHint(false);
        if (button == QLatin1String("Choose Model"))
            s->windowState().setShowLLMModelSelector(true);
    });
    follow(modelChoiceHintPanel, &s->notices(), &Notices::showModelChoiceHintChanged, [s] { return s->notices().showModelChoiceHint(); });

    auto* agentSetup = new HintView(Hints::agentSetup());
    agentSetupHintPanel = new FloatingPanel(Kind::agentSetupHint, agentSetup);
    connect(agentSetup, &HintView::buttonClicked, s, [s](const QString& button) {
        s->notices().setShowAgentSetupHint(false);
        if (button == QLatin1String("Set Up"))
            s->windowState().setShowAgentOnboarding(true);
    });
    follow(agentSetupHintPanel, &s->notices(), &Notices::showAgentSetupHintChanged, [s] { return s->notices().showAgentSetupHint(); });
}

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
    // The caller may have been handed any link: the log gets its length, the answer its start.
    DebugConsole::shared().log(QStringLiteral("Unknown app link (%1 characters)").arg(url.size()), DebugConsole::LogLevel::warning, QStringLiteral("App"));
    return QStringLiteral("Unknown app link: %1").arg(AppInstanceService::shortened(url));
}

#include "moc_AppDelegate.cpp"
