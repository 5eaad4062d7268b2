#include "App/AppMenuCommands.h"
#include "System/SettingsTable.h"

#include "State/AppState.h"
#include "Base/UpdateManager.h"
#include "UI/Help/AboutView.h"
#include "UI/Kit/BuildInfo.h"
#include "Platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {
const QString notYet = QStringLiteral("%1 is not available in this version yet.");
}

QStringList AppMenuCommands::menuOrder()
{
    return {QStringLiteral("Quorvel"), QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
            QStringLiteral("Controls"), QStringLiteral("Models"), QStringLiteral("Help")};
}

QString AppMenuCommands::websiteUrl() { return BuildInfo::current().websitePage().toString(); }

QString AppMenuCommands::helpUrl() { return BuildInfo::current().websitePage(QStringLiteral("/help")).toString(); }

QString AppMenuCommands::noWebsiteReason() { return QStringLiteral("This build of Quorvel names no web site."); }

QString AppMenuCommands::menuText(const Command& c)
{
    // Text after a tab goes in the menu's shortcut column.
    return c.hotkey.isEmpty() ? c.title : c.title + QLatin1Char('\t') + c.hotkey;
}

QList<AppMenuCommands::Command> AppMenuCommands::commands(const State& s)
{
    QList<Command> out;
    auto item = [&out](const QString& menu, const QString& id, const QString& title, const QString& shortcut = {}, bool enabled = true) {
        out << Command{menu, id, title, shortcut, {}, enabled, std::nullopt, {}};
    };
    auto toggle = [&out](const QString& menu, const QString& id, const QString& title, std::optional<bool> checked, const QString& shortcut = {}) {
        out << Command{menu, id, title, shortcut, {}, checked.has_value(), checked.value_or(false), {}};
    };
    // The item's key is a desktop-wide hotkey while those work: its binding is shown instead.
    auto byHotkey = [&out](const QString& hotkey) {
        if (!hotkey.isEmpty()) {
            out.last().shortcut.clear();
            out.last().hotkey = hotkey;
        }
    };
    // An item that stays disabled, saying why, until the service behind it is available.
    auto until = [&out](bool available, const QString& reason) {
        if (!available) {
            out.last().enabled = false;
            out.last().reason = reason;
        }
    };
    auto divider = [&out](const QString& menu) { out << Command{menu, QString(), QString(), QString(), QString(), true, std::nullopt, {}}; };

    const QString app = QStringLiteral("Quorvel");
    item(app, QStringLiteral("about"), QStringLiteral("About Quorvel"));
    divider(app);
    item(app, QStringLiteral("settings"), QStringLiteral("Settings..."), QStringLiteral("Ctrl+,"), s.hasSettingsWindow);
    divider(app);
    item(app, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates..."), {}, !s.isCheckingForUpdates);
    until(s.canCheckForUpdates, AboutView::updatesUnavailableReason());
    divider(app);
    item(app, QStringLiteral("quit"), QStringLiteral("Quit Quorvel"), QStringLiteral("Ctrl+Q"));

    const QString file = QStringLiteral("File");
    item(file, QStringLiteral("importTextFile"), QStringLiteral("Import Text File..."), QStringLiteral("Ctrl+O"));

    const QString edit = QStringLiteral("Edit");
    item(edit, QStringLiteral("cut"), QStringLiteral("Cut"), QStringLiteral("Ctrl+X"));
    item(edit, QStringLiteral("copy"), QStringLiteral("Copy"), QStringLiteral("Ctrl+C"));
    item(edit, QStringLiteral("paste"), QStringLiteral("Paste"), QStringLiteral("Ctrl+V"));
    item(edit, QStringLiteral("selectAll"), QStringLiteral("Select All"), QStringLiteral("Ctrl+A"));
    divider(edit);
    item(edit, QStringLiteral("readSelection"), QStringLiteral("Read Selection"), {}, !s.isReading);
    byHotkey(s.readAloudHotkey);

    const QString view = QStringLiteral("View");
    toggle(view, QStringLiteral("compactOverlay"), QStringLiteral("Compact Overlay"), s.compactOverlay, QStringLiteral("Ctrl+Alt+O"));
    divider(view);
    item(view, QStringLiteral("showDebugConsole"), QStringLiteral("Show Debug Console"), QStringLiteral("Ctrl+Alt+D"));
    item(view, QStringLiteral("openCanvasTab"), QStringLiteral("Open Canvas Tab"));
    item(view, QStringLiteral("openExtensionsTab"), QStringLiteral("Open Extensions Tab"));

    const QString controls = QStringLiteral("Controls");
    item(controls, QStringLiteral("dictation"), s.isListening ? QStringLiteral("Stop Dictation") : QStringLiteral("Start Dictation"),
         QStringLiteral("Ctrl+Shift+D"));
    byHotkey(s.dictationHotkey);
    item(controls, QStringLiteral("reading"), s.isReading ? QStringLiteral("Stop Reading") : QStringLiteral("Read Selection"),
         QStringLiteral("Ctrl+Shift+S"));
    byHotkey(s.readAloudHotkey);
    divider(controls);
    item(controls, QStringLiteral("stopAll"), QStringLiteral("Stop All"), QStringLiteral("Ctrl+."), s.isReading || s.isListening);
    byHotkey(s.stopHotkey);
    until(s.isReading || s.isListening, QStringLiteral("Nothing is being read aloud or dictated."));
    divider(controls);
    item(controls, QStringLiteral("pauseResume"), QStringLiteral("Pause/Resume"), QStringLiteral("Ctrl+Shift+P"), s.isReading);
    until(s.isReading, QStringLiteral("Nothing is being read aloud."));
    divider(controls);
    toggle(controls, QStringLiteral("agentMode"), QStringLiteral("Agent Mode"), s.agentModeEnabled);
    toggle(controls, QStringLiteral("aiTextEnhancement"), QStringLiteral("AI Text Enhancement"), s.aiTextEnhancement);
    until(s.hasTextEnhancement, notYet.arg(QStringLiteral("AI text enhancement")));
    toggle(controls, QStringLiteral("meetingDetection"), QStringLiteral("Meeting Detection"), s.meetingDetection);
    until(s.meetingDetection.has_value(), notYet.arg(QStringLiteral("Watching for meeting apps")));

    const QString models = QStringLiteral("Models");
    item(models, QStringLiteral("manageModels"), QStringLiteral("Manage Models..."), {}, s.hasModelSheet);
    item(models, QStringLiteral("openModelsTab"), QStringLiteral("Open Models Tab"), {}, s.hasModelsTab);
    divider(models);
    item(models, QStringLiteral("downloadedCount"), QStringLiteral("Downloaded: %1 models").arg(s.downloadedModels), {}, false);
    out.last().reason = QStringLiteral("An information line: how many models are downloaded to this computer.");

    const QString help = QStringLiteral("Help");
    item(help, QStringLiteral("help"), QStringLiteral("Quorvel Help"), QStringLiteral("Ctrl+?"));
    divider(help);
    item(help, QStringLiteral("keyboardShortcuts"), QStringLiteral("Keyboard Shortcuts"));
    item(help, QStringLiteral("whatsNew"), QStringLiteral("What's New"));
    divider(help);
    item(help, QStringLiteral("reportIssue"), QStringLiteral("Report an Issue..."));
    item(help, QStringLiteral("website"), QStringLiteral("Visit Website"));
    until(!websiteUrl().isEmpty(), noWebsiteReason());
    return out;
}

AppMenuCommands::AppMenuCommands(AppState& state, UpdateManager& updates, SettingsStore& settings, Dependencies handlers, QObject* parent)
    : QObject(parent), m_state(state), m_updates(updates), m_settings(settings), m_handlers(std::move(handlers))
{
    auto refreshLater = [this] { refresh(); };
    onChanges(this, {{m_state.dictationStatus(), &DictationStatus::isListeningChanged}, {m_state.readAloudStatus(), &ReadAloudStatus::isReadingChanged},
        {m_state.modelSelection(), &ModelSelection::downloadedModelsChanged}, {m_state.dictationSettings(), &DictationSettings::aiTextEnhancementChanged},
        {m_state.dictationSettings(), &DictationSettings::compactOverlayChanged}}, refreshLater);
    connect(&m_updates, &UpdateManager::stateChanged, this, refreshLater);
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == Settings::agentModeEnabled.key)
            refresh();
    });
}

AppMenuCommands::State AppMenuCommands::state() const
{
    State s;
    s.isListening = m_state.dictationStatus().isListening();
    s.isReading = m_state.readAloudStatus().isReading();
    s.isCheckingForUpdates = m_updates.isCheckingForUpdates();
    s.canCheckForUpdates = m_updates.canCheckForUpdates();
    s.downloadedModels = int(m_state.modelSelection().downloadedModels().size());
    s.agentModeEnabled = m_settings.value(Settings::agentModeEnabled);
    s.aiTextEnhancement = m_state.dictationSettings().aiTextEnhancement();
    s.compactOverlay = m_state.dictationSettings().compactOverlay();
    if (m_handlers.availability)
        m_handlers.availability(s);
    return s;
}

void AppMenuCommands::install(QMenuBar* bar)
{
    for (const QString& title : menuOrder()) {
        QMenu* menu = bar->addMenu(QStringLiteral("&") + title);
        menu->setObjectName(title);
        menu->setToolTipsVisible(true);
        m_menus.insert(title, menu);
    }
    for (const Command& c : commands(state())) {
        QMenu* menu = m_menus.value(c.menu);
        if (c.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(menuText(c));
        action->setObjectName(c.id);
        if (!c.shortcut.isEmpty())
            action->setShortcut(QKeySequence(c.shortcut));
        action->setCheckable(c.checked.has_value());
        const QString id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { trigger(id); });
        m_actions.insert(id, action);
    }
    refresh();
}

void AppMenuCommands::refresh()
{
    for (const Command& c : commands(state())) {
        QAction* action = m_actions.value(c.id);
        if (!action)
            continue;
        action->setText(menuText(c));
        action->setEnabled(c.enabled);
        action->setToolTip(c.reason.isEmpty() ? c.title : c.reason);
        action->setStatusTip(c.reason);
        if (action->isCheckable())
            action->setChecked(c.checked.value_or(false));
    }
}

void AppMenuCommands::trigger(const QString& id)
{
    const State s = state();
    const QList<Command> all = commands(s);
    const auto command = std::find_if(all.begin(), all.end(), [&id](const Command& c) { return c.id == id; });
    if (command != all.end() && !command->enabled)
        return; // a disabled item does nothing, however it is reached
    auto run = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    auto open = [this](const QString& url) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().isEmpty())
            return; // an address that cannot be formed opens nothing
        if (m_handlers.openUrl)
            m_handlers.openUrl(parsed.toString());
        else
            QDesktopServices::openUrl(parsed);
    };
    auto onFocusWidget = [](const char* slot) {
        if (QWidget* w = QApplication::focusWidget())
            QMetaObject::invokeMethod(w, slot);
    };

    if (id == QLatin1String("about")) m_state.windowState().setShowAbout(true);
    else if (id == QLatin1String("settings")) run(m_handlers.openSettings);
    else if (id == QLatin1String("checkForUpdates")) m_updates.checkForUpdates();
    else if (id == QLatin1String("quit")) run(m_handlers.quit);
    else if (id == QLatin1String("importTextFile")) m_state.importTextFile();
    else if (id == QLatin1String("cut")) onFocusWidget("cut");
    else if (id == QLatin1String("copy")) onFocusWidget("copy");
    else if (id == QLatin1String("paste")) onFocusWidget("paste");
    else if (id == QLatin1String("selectAll")) onFocusWidget("selectAll");
    else if (id == QLatin1String("readSelection")) m_state.readSelectedTextAloud(true);
    else if (id == QLatin1String("compactOverlay")) m_state.dictationSettings().setCompactOverlay(!s.compactOverlay);
    else if (id == QLatin1String("showDebugConsole")) run(m_handlers.openDebugConsole);
    else if (id == QLatin1String("dictation")) {
        if (s.isListening)
            m_state.stopDictation();
        else
            m_state.startDictation(); // direct mode, logged
    } else if (id == QLatin1String("reading")) {
        if (s.isReading)
            m_state.stopReading();
        else
            m_state.readSelectedTextAloud(true);
    } else if (id == QLatin1String("stopAll")) m_state.stopAll();
    else if (id == QLatin1String("pauseResume")) m_state.togglePauseReading();
    else if (id == QLatin1String("agentMode")) m_settings.set(Settings::agentModeEnabled, !s.agentModeEnabled);
    else if (id == QLatin1String("aiTextEnhancement")) m_state.dictationSettings().setAiTextEnhancement(!s.aiTextEnhancement);
    else if (id == QLatin1String("meetingDetection")) {
        if (s.meetingDetection && m_handlers.setMeetingDetection)
            m_handlers.setMeetingDetection(!*s.meetingDetection);
    }
    else if (id == QLatin1String("manageModels")) m_state.windowState().setShowModelDownload(true);
    else if (id == QLatin1String("openCanvasTab")) {
        // The Canvas tab has no sidebar row either: the library of every note's canvas.
        m_state.windowState().setSelectedTab(AppTab::canvas);
        run(m_handlers.showMainWindow);
    } else if (id == QLatin1String("openExtensionsTab")) {
        // The Extensions tab has no sidebar row: this is its way in.
        m_state.windowState().setSelectedTab(AppTab::extensions);
        run(m_handlers.showMainWindow);
    } else if (id == QLatin1String("openModelsTab")) {
        m_state.windowState().setSelectedTab(AppTab::models);
        run(m_handlers.showMainWindow);
    } else if (id == QLatin1String("help")) {
        // The maker's help pages where the build names a web site, otherwise the guide in the app.
        if (!helpUrl().isEmpty())
            open(helpUrl());
        else
            run(m_handlers.showHelp);
    }
    else if (id == QLatin1String("keyboardShortcuts")) m_state.windowState().setShowKeyboardShortcuts(true);
    else if (id == QLatin1String("whatsNew")) m_state.windowState().setShowWhatsNew(true);
    else if (id == QLatin1String("reportIssue")) m_state.windowState().setShowReportIssue(true);
    else if (id == QLatin1String("website")) open(websiteUrl());
    refresh();
}

#include "moc_AppMenuCommands.cpp"
