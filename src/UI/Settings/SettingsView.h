#pragma once
// The Settings window: a sidebar of the tabs in their groups beside one detail pane showing the
// selected tab. Every tab is made by its row of `tabTable()`, afresh each time it is selected;
// a tab keeps nothing but what it stores.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsTab.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppState;
class QScrollArea;
class QVBoxLayout;
class SidebarButton;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    struct TabView {
        SettingsTab tab;
        std::function<QWidget*(const SettingsContext&)> make;
    };
    /// One row per tab: the view the detail pane shows for it.
    static const QList<TabView>& tabTable();

    explicit SettingsView(SettingsContext context, QWidget* parent = nullptr);
    /// The window over the app's shared services.
    static SettingsView* makeShared(AppState& state);

    SettingsTab selectedTab() const { return m_selected; }
    void setSelectedTab(SettingsTab tab);
    /// The tab view shown in the detail pane.
    QWidget* detail() const { return m_detail; }
    QList<SidebarButton*> sidebarRows() const { return m_rows; }

    QSize sizeHint() const override { return {900, 600}; }

signals:
    void selectedTabChanged(SettingsTab tab);

private:
    QWidget* buildSidebar();
    void showDetail();

    SettingsContext m_context;
    SettingsTab m_selected = SettingsTab::dictation;
    QList<SidebarButton*> m_rows;
    QScrollArea* m_sidebarScroll = nullptr;
    QVBoxLayout* m_detailHolder = nullptr;
    QPointer<QWidget> m_detail;
};

/// Registers the Settings window as "settings" (menu, Ctrl+, and tray open it) and opens it
/// whenever the app state's `showSettings` is set. `openSettingsAt` opens it on one tab and
/// says whether it opened (false before the window is registered).
void installSettingsWindow(AppState& state);
bool openSettingsAt(SettingsTab tab);
