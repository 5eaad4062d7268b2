#pragma once
// The app's item in the desktop's system tray. Its icon shows whether the app listens or reads;
// a click opens the tray panel (`MenuBarView`) as a frameless popup next to the icon, and the
// icon's context menu offers the same actions. Where the desktop has no tray host, the actions
// go into the main window's "Quorvel" menu instead.
//
// What this desktop cannot do (global hotkeys and the active app on Wayland, no accessibility
// bus, no tray host) shows as status lines at the top of the panel and of those menus.

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "App/MenuBarView.h"

class AppState;
class HotkeyManager;
class PendingActionStore;
class QAction;
class QMenu;
class QSystemTrayIcon;
class WorkJournalSettings;

/// The popup that carries the panel: a rounded dark card, closed by a click elsewhere.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarPanel(MenuBarView* view);
    MenuBarView* view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MenuBarView* m_view;
};

class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    /// Why parts of the app don't work on this desktop; empty texts where they do.
    struct DesktopLimits {
        QString hotkeys;       ///< global hotkeys
        QString workspace;     ///< the active app and its windows
        QString accessibility; ///< other apps' text through the accessibility bus
        bool trayAvailable = true;
    };
    /// One status line per limit, in that order; a reason already given is not repeated.
    static QStringList unavailableLines(const DesktopLimits& limits);
    /// The limits of this desktop, read from the hotkeys, the workspace and the permissions.
    static DesktopLimits systemLimits(bool trayAvailable);

    /// Where the panel of `panel` size goes for a tray icon at `icon` on a screen whose usable
    /// area is `area`: below an icon in the upper half, above one in the lower half, centred on
    /// the icon and kept inside the area. An empty `icon` (the host does not say) uses `cursor`.
    static QRect popupPlacement(const QRect& icon, const QPoint& cursor, const QSize& panel, const QRect& area);

    /// Where the panel's values come from. Null members are left at their defaults.
    struct Dependencies {
        AppState* state = nullptr;
        HotkeyManager* hotkeys = nullptr;
        PendingActionStore* pending = nullptr;
        WorkJournalSettings* journal = nullptr;
        std::function<DesktopLimits()> limits;
        std::function<QDateTime()> now;
        /// Whether the system recognizer can take dictation without a downloaded model (default:
        /// its model files are on disk).
        std::function<bool()> systemSpeechAvailable;
    };
    /// The panel's values for `sources` at this moment.
    static MenuBarView::Inputs inputs(const Dependencies& sources);

    /// Puts the panel's rows into `menu` before `before` (the end when none): the status lines,
    /// then one action per row (the context rows as one exclusive group). Returns the actions.
    static QList<QAction*> fillMenu(QMenu* menu, QAction* before, const MenuBarView::Inputs& inputs, const MenuBarView::Actions& actions,
                                    bool includeQuit);

    MenuBarExtra(Dependencies sources, MenuBarView::Actions actions, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    /// Shows the tray icon when the desktop has a tray host; otherwise adds the actions to
    /// `appMenu` before `quitAction`. Returns whether the tray is used.
    bool install(QMenu* appMenu, QAction* quitAction);
    bool usesTray() const { return m_tray != nullptr; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    /// Opens the panel next to `icon` (empty: at the pointer); a second call while open closes it.
    void togglePanel(const QRect& icon);
    MenuBarPanel* panel() const { return m_panel; }
    MenuBarView* view() const { return m_panel->view(); }
    /// Re-reads the sources into the icon, the panel and the menus.
    void refresh();

private:
    void rebuildAppMenu();

    Dependencies m_sources;
    MenuBarView::Actions m_actions;
    QPointer<MenuBarPanel> m_panel;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QPointer<QMenu> m_appMenu;
    QPointer<QAction> m_appMenuQuit;
    QList<QPointer<QAction>> m_appMenuActions;
};
