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
    ~MainWindow() override;
    MainView* mainView() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// The size and place the window had when it was last hidden, kept across launches.
    void restoreSavedGeometry();
    void saveGeometryNow();
    MainView* m_view;
    bool m_geometryKnown = false; ///< shown once: its geometry is the user's to keep
};
