#pragma once
// The main window: its content is `MainView` (the first-run setup, or the sidebar of tabs beside
// the selected tab's screen).

#include "UI/Kit/ScreenServices.h"

#include <QMainWindow>

class AppState;
class MainView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, ScreenServices services = ScreenServices::system(), QWidget* parent = nullptr);
    MainView* mainView() const { return m_view; }

private:
    MainView* m_view;
};
