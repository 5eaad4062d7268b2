#include "UI/MainWindow/MainWindow.h"

#include "App/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setObjectName(QStringLiteral("main"));
    setMinimumSize(900, 600);
    resize(1100, 720);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QListWidget(central);
    m_sidebar->setFixedWidth(220);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Base, Theme::themeSurface().darker(115));
    m_sidebar->setPalette(sidebarPalette);
    row->addWidget(m_sidebar);

    m_detail = new QStackedWidget(central);
    auto* empty = new QLabel(central);
    empty->setAlignment(Qt::AlignCenter);
    m_detail->addWidget(empty);
    row->addWidget(m_detail, 1);
    setCentralWidget(central);
}
