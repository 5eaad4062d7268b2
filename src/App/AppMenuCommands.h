#pragma once
// The menu bar of the main window: the app's own "Quorvel" menu (About, Settings, updates,
// Quit), File, Edit, View, "Controls", "Models" and Help. What each item says, whether it is
// enabled and whether a toggle is on is a pure function of the app's state (`commands`); the
// QAction layer follows it live as the state changes.
//
// Items whose service is not part of this build stay in the menu, disabled, and say why in
// their tool tip.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppState;
class QAction;
class QMenu;
class QMenuBar;
class SettingsStore;
class UpdateManager;

class AppMenuCommands : public QObject {
    Q_OBJECT
public:
    /// The state the items follow.
    struct State {
        bool isListening = false;
        bool isReading = false;
        bool isCheckingForUpdates = false;
        int downloadedModels = 0;
        bool agentModeEnabled = true;
        bool aiTextEnhancement = false;
        bool compactOverlay = false;
        /// Meeting-app monitoring's switch (set by `Handlers::availability`); none without monitoring.
        std::optional<bool> meetingDetection;
        // What this build can show.
        bool hasSettingsWindow = false;
        bool hasModelSheet = false;
        bool hasModelsTab = false;
        bool hasTextEnhancement = false; ///< language-model text enhancement runs
        bool canCheckForUpdates = false; ///< an update service answers
        /// The desktop-wide hotkeys of dictation and read aloud as they are bound ("Right Ctrl",
        /// "Super+Shift+S"); empty while no hotkeys work, and then the menu's own keys serve.
        QString dictationHotkey;
        QString readAloudHotkey;
        QString stopHotkey; ///< the stop hotkey, which stops everything ("Esc")
    };

    /// One menu item; an empty title is a divider.
    struct Command {
        QString menu;
        QString id;
        QString title;
        QString shortcut; ///< portable QKeySequence text ("Ctrl+Shift+D"), empty for none
        /// A desktop-wide hotkey that does the same, shown in the shortcut column (the hotkey
        /// itself takes the key, so the item has no key of its own).
        QString hotkey;
        bool enabled = true;
        std::optional<bool> checked; ///< set for toggles
        QString reason;              ///< why a disabled item is disabled, when it is not plain
        bool isDivider() const { return title.isEmpty(); }
    };

    /// Menus in menu-bar order.
    static QStringList menuOrder();
    /// The item's text in its menu, with the binding of its hotkey in the shortcut column.
    static QString menuText(const Command& command);
    /// Every item of every menu, in order, for `state`.
    static QList<Command> commands(const State& state);
    /// The maker's web pages (the build's web site setting): the root, and "/help". Empty when
    /// the build names no web site.
    static QString websiteUrl();
    static QString helpUrl();
    /// Why "Visit Website" is disabled in a build without a web site.
    static QString noWebsiteReason();

    /// What the items do beyond the app state: the delegate's windows and quitting.
    struct Dependencies {
        std::function<void()> openSettings;
        std::function<void()> openDebugConsole;
        std::function<void()> showMainWindow;
        /// Shows the app's own guide (the main window's Help tab): "Quorvel Help" without a web site.
        std::function<void()> showHelp;
        std::function<void()> quit;
        /// Opens an address in the default browser.
        std::function<void(const QString& url)> openUrl;
        /// Switches meeting-app detection on or off.
        std::function<void(bool on)> setMeetingDetection;
        /// What this build can show (the "has..." members of State); called on every refresh.
        std::function<void(State&)> availability;
    };

    AppMenuCommands(AppState& state, UpdateManager& updates, SettingsStore& settings, Dependencies handlers, QObject* parent = nullptr);

    /// The current state of the app as the items see it.
    State state() const;
    /// Adds the menus to `bar` and keeps them current.
    void install(QMenuBar* bar);
    QMenu* menu(const QString& title) const { return m_menus.value(title); }
    QAction* action(const QString& id) const { return m_actions.value(id); }
    /// Re-reads the state into every item.
    void refresh();
    /// Runs the item's command (what choosing it in the menu does).
    void trigger(const QString& id);

private:
    AppState& m_state;
    UpdateManager& m_updates;
    SettingsStore& m_settings;
    Dependencies m_handlers;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, QAction*> m_actions;
};
