#include "UI/MainWindow/MainWindow.h"

MainWindow::MainWindow(AppState& state, MainViewContent content, ScreenServices services, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(900, 600);
    resize(1100, 720);
    m_view = new MainView(state, std::move(content), std::move(services), this);
    setCentralWidget(m_view);
}
