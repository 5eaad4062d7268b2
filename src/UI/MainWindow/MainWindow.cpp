#include "UI/MainWindow/MainWindow.h"

MainWindow::MainWindow(AppState& state, MainViewContent content, ScreenServices services, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(900, 600);
    // Tall enough for the setup's first step and every sidebar row, on a 1280×800 screen too.
    resize(1100, 760);
    m_view = new MainView(state, std::move(content), std::move(services), this);
    setCentralWidget(m_view);
}

#include "moc_MainWindow.cpp"
