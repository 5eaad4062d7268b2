#pragma once
// The main window's frame: a sidebar of tabs on the left and the detail pane on the right.
// The tabs' screens plug into the detail pane as they are built.

#include <QMainWindow>

class QListWidget;
class QStackedWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    QStackedWidget* detailPane() const { return m_detail; }
    QListWidget* sidebar() const { return m_sidebar; }

private:
    QListWidget* m_sidebar;
    QStackedWidget* m_detail;
};
