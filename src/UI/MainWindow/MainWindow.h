#pragma once
// The main window: its content is `MainView` (the first-run setup, or the sidebar of tabs beside
// the selected tab's screen), showing what the shell put in `content`.

#include "UI/Kit/ScreenServices.h"
#include "UI/MainWindow/MainView.h"

#include <QMainWindow>

class AppState;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppState& state, MainViewContent content, ScreenServices services = ScreenServices::system(), QWidget* parent = nullptr);
    MainView* mainView() const { return m_view; }

private:
    MainView* m_view;
};
