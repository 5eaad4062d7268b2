#pragma once
// The content of the main window: the first-run setup while `AppState::showOnboarding` is true,
// otherwise a sidebar of tabs beside the selected tab's screen. It presents the app-wide sheets
// that `AppState` raises through its flags and follows navigation requests made by assigning
// `AppState::selectedTab`.
//
// What it shows comes from `MainViewContent`, which the shell fills (src/App/MainWindowContent.cpp),
// so this folder includes no other screen folder: tab -> screen factory, sheet flag -> dialog
// factory, the first-run setup and the sidebar's card. A tab without a screen shows that it is
// not available yet; a sheet flag without a dialog is cleared again with a toast saying so.

#include "Base/AppStateTypes.h"
#include "UI/Kit/ScreenServices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class AppState;
class WindowState;
class QDialog;
class QStackedWidget;
class QVBoxLayout;
class SidebarButton;

/// What the main window shows; the shell fills it.
struct MainViewContent {
    using ScreenFactory = std::function<QWidget*(AppState&, const ScreenServices&)>;
    struct TabScreen {
        AppTab tab;
        ScreenFactory make;
    };
    using SheetFactory = std::function<QDialog*(AppState&, const ScreenServices&, QWidget* parent)>;
    struct Sheet {
        QString name; ///< as the user knows it ("Model downloads")
        bool (WindowState::*isShown)() const;
        void (WindowState::*setShown)(bool);
        void (WindowState::*changed)();
        SheetFactory make; ///< empty: not built yet
    };
    /// The tabs whose screens are built, with their factories.
    QList<TabScreen> tabs;
    /// The sheets in the order they are attached.
    QList<Sheet> sheets;
    /// The first-run setup shown instead of the layout while `showOnboarding` is true.
    std::function<QWidget*(AppState&, const ScreenServices&, QWidget* parent)> onboarding;
    /// The card between the sidebar's lists (none: no card); `openTab` selects a tab.
    std::function<QWidget*(AppState&, std::function<void(AppTab)> openTab, QWidget* parent)> sidebarCard;
};

class MainView : public QWidget {
    Q_OBJECT
public:
    using TabScreen = MainViewContent::TabScreen;
    using Sheet = MainViewContent::Sheet;

    /// The sidebar's three lists (eight, two and five tabs).
    static const QList<QList<AppTab>>& sidebarLists();
    /// Whether the tab's row shows the "Beta" badge (only rows of the first list do).
    static bool showsBetaBadge(AppTab tab, int listIndex);
    static QString notAvailableText(const QString& title);

    MainView(AppState& state, MainViewContent content, ScreenServices services = ScreenServices::system(), QWidget* parent = nullptr);

    const MainViewContent& content() const { return m_content; }
    ~MainView() override;

    AppTab selectedTab() const { return m_selectedTab; }
    /// What a sidebar row does: changes this window's selection only.
    void selectTab(AppTab tab);
    QWidget* currentScreen() const { return m_screen; }
    bool isShowingOnboarding() const;
    QWidget* onboarding() const { return m_onboarding; }
    QList<SidebarButton*> sidebarRows() const { return m_rows; }
    SidebarButton* row(const QString& title) const;
    /// The open dialog of a sheet, by its flag's position in `content().sheets`.
    QDialog* presentedSheet(int index) const;
    QWidget* sidebar() const { return m_sidebar; }

signals:
    void screenChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSidebar();
    void addRow(QVBoxLayout* column, const QString& title, const QString& icon, bool beta, std::function<void()> action, std::optional<AppTab> tab);
    void showScreen(AppTab tab);
    void followOnboarding();
    void syncSheets();
    void toast(const QString& message);

    AppState& m_state;
    MainViewContent m_content;
    ScreenServices m_services;
    QStackedWidget* m_root = nullptr;
    QWidget* m_mainLayout = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_screen;
    QHash<int, QPointer<QWidget>> m_screens; ///< by AppTab: each tab's screen once made
    bool m_remakeQueued = false; ///< the screens are made again for a new palette at the next turn
    QPointer<QWidget> m_onboarding;
    AppTab m_selectedTab = AppTab::dictation;
    QList<SidebarButton*> m_rows;
    QList<std::optional<AppTab>> m_rowTabs;
    QList<QPointer<QDialog>> m_sheets;
};

/// The detail pane of a tab whose screen is not in this build: says so.
class NotAvailableView : public QWidget {
    Q_OBJECT
public:
    NotAvailableView(const QString& title, const QString& icon, QWidget* parent = nullptr);
};
