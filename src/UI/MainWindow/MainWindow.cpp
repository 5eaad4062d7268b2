#include "UI/MainWindow/MainWindow.h"

#include "App/Base/Icons.h"
#include "App/Base/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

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
    // Until a tab is chosen the detail pane shows the app's mark in the accent colour.
    auto* empty = new QWidget(central);
    empty->setObjectName(QStringLiteral("emptyDetail"));
    auto* column = new QVBoxLayout(empty);
    column->addStretch();
    auto* mark = new QLabel(empty);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(Icons::symbol(QStringLiteral("waveform"), Color::accent()).pixmap(72, 72));
    column->addWidget(mark);
    auto* name = new QLabel(QStringLiteral("Quorvel"), empty);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(Theme::font(20, QFont::DemiBold));
    column->addWidget(name);
    column->addStretch();
    m_detail->addWidget(empty);
    row->addWidget(m_detail, 1);
    setCentralWidget(central);
}
