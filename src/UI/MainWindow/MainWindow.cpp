#include "UI/MainWindow/MainWindow.h"

#include "Base/SettingsTable.h"
#include "Platform/SettingsStore.h"

MainWindow::MainWindow(AppState& state, MainViewContent content, ScreenServices services, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(900, 600);
    // Tall enough for the setup's first step and every sidebar row, on a 1280×800 screen too.
    resize(1100, 760);
    m_view = new MainView(state, std::move(content), std::move(services), this);
    setCentralWidget(m_view);
    restoreSavedGeometry();
}

MainWindow::~MainWindow() { saveGeometryNow(); }

void MainWindow::restoreSavedGeometry()
{
    const QByteArray saved = SettingsStore::shared().value(Settings::mainWindowGeometry);
    if (saved.isEmpty())
        return;
    // Qt brings a place kept from a screen that is gone back onto a screen there is.
    (void)restoreGeometry(saved);
}

void MainWindow::saveGeometryNow()
{
    if (m_geometryKnown)
        SettingsStore::shared().set(Settings::mainWindowGeometry, saveGeometry());
}

void MainWindow::showEvent(QShowEvent* event)
{
    m_geometryKnown = true;
    QMainWindow::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    saveGeometryNow();
    QMainWindow::hideEvent(event);
}

#include "moc_MainWindow.cpp"
