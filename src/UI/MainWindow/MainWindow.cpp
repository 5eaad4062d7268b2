#include "UI/MainWindow/MainWindow.h"

#include "UI/MainWindow/MainView.h"

MainWindow::MainWindow(AppState& state, ScreenServices services, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(900, 600);
    resize(1100, 720);
    m_view = new MainView(state, std::move(services), this);
    setCentralWidget(m_view);
}
