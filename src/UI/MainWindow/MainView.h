#pragma once
// The content of the main window: the first-run setup while `AppState::showOnboarding` is true,
// otherwise a sidebar of tabs beside the selected tab's screen. It presents the app-wide sheets
// that `AppState` raises through its flags and follows navigation requests made by assigning
// `AppState::selectedTab`.
//
// Two tables say what exists: tab -> screen factory and sheet flag -> dialog factory. A tab
// without a screen shows that it is not available yet; a sheet flag without a dialog is cleared
// again with a toast saying so. Issues that build a screen or sheet add one row.

#include "Base/AppStateTypes.h"
#include "UI/Kit/ScreenServices.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppState;
class QDialog;
class QStackedWidget;
class QVBoxLayout;
class SidebarButton;

class MainView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(AppState&, const ScreenServices&)>;
    struct TabScreen {
        AppTab tab;
        ScreenFactory make;
    };
    /// The tabs whose screens are built, with their factories.
    static QList<TabScreen> screenTable();

    using SheetFactory = std::function<QDialog*(AppState&, const ScreenServices&, QWidget* parent)>;
    struct Sheet {
        QString name; ///< as the user knows it ("Model downloads")
        bool (AppState::*isShown)() const;
        void (AppState::*setShown)(bool);
        void (AppState::*changed)();
        SheetFactory make; ///< empty: not built yet
    };
    /// The seven sheets in the order they are attached.
    static QList<Sheet> sheetTable();

    /// The sidebar's three lists (eight, two and five tabs).
    static const QList<QList<AppTab>>& sidebarLists();
    /// Whether the tab's row shows the "Beta" badge (only rows of the first list do).
    static bool showsBetaBadge(AppTab tab, int listIndex);
    static QString notAvailableText(const QString& title);

    explicit MainView(AppState& state, ScreenServices services = ScreenServices::system(), QWidget* parent = nullptr);
    ~MainView() override;

    AppTab selectedTab() const { return m_selectedTab; }
    /// What a sidebar row does: changes this window's selection only.
    void selectTab(AppTab tab);
    QWidget* currentScreen() const { return m_screen; }
    bool isShowingOnboarding() const;
    QWidget* onboarding() const { return m_onboarding; }
    QList<SidebarButton*> sidebarRows() const { return m_rows; }
    SidebarButton* row(const QString& title) const;
    /// The open dialog of a sheet, by its flag's position in `sheetTable()`.
    QDialog* presentedSheet(int index) const;
    QWidget* sidebar() const { return m_sidebar; }

signals:
    void screenChanged();

private:
    QWidget* buildSidebar();
    void addRow(QVBoxLayout* column, const QString& title, const QString& icon, bool beta, std::function<void()> action, std::optional<AppTab> tab);
    void showScreen(AppTab tab);
    void followOnboarding();
    void syncSheets();
    void toast(const QString& message);

    AppState& m_state;
    ScreenServices m_services;
    QStackedWidget* m_root = nullptr;
    QWidget* m_mainLayout = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_screen;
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
