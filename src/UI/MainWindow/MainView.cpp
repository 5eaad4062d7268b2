#include "UI/MainWindow/MainView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "State/AppState.h"
#include "UI/Kit/SidebarButton.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QFrame* separator(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Theme::themeBorder());
    line->setPalette(pal);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}
}

const QList<QList<AppTab>>& MainView::sidebarLists()
{
    static const QList<QList<AppTab>> lists{
        {AppTab::notes, AppTab::dictation, AppTab::autoComplete, AppTab::readAloud, AppTab::meetings, AppTab::subtitles, AppTab::voiceDesign,
         AppTab::documents},
        {AppTab::projects, AppTab::library},
        {AppTab::dictionary, AppTab::snippets, AppTab::models, AppTab::documentation, AppTab::iphoneApp},
    };
    return lists;
}

bool MainView::showsBetaBadge(AppTab tab, int listIndex)
{
    if (listIndex != 0)
        return false;
    switch (tab) {
    case AppTab::autoComplete:
    case AppTab::canvas:
    case AppTab::voiceDesign:
    case AppTab::subtitles:
    case AppTab::meetings: return true;
    default: return false;
    }
}

QString MainView::notAvailableText(const QString& title) { return QStringLiteral("%1 is not available in this build yet.").arg(title); }

NotAvailableView::NotAvailableView(const QString& title, const QString& icon, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notAvailable"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    auto* mark = new QLabel(this);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(Icons::symbol(icon, Color::accent()).pixmap(56, 56));
    column->addWidget(mark);
    auto* heading = new QLabel(title, this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded));
    column->addWidget(heading);
    auto* text = new QLabel(MainView::notAvailableText(title), this);
    text->setObjectName(QStringLiteral("notAvailableText"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(Theme::font(14, QFont::Normal));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextSecondary());
    text->setPalette(pal);
    column->addWidget(text);
    column->addStretch();
}

MainView::MainView(AppState& state, MainViewContent content, ScreenServices services, QWidget* parent)
    : QWidget(parent), m_state(state), m_content(std::move(content)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("mainView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    outer->addWidget(m_root);

    m_mainLayout = new QWidget(m_root);
    auto* row = new QHBoxLayout(m_mainLayout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = buildSidebar();
    row->addWidget(m_sidebar);
    row->addWidget(separator(m_mainLayout, Qt::Vertical));
    m_detail = new QWidget(m_mainLayout);
    m_detail->setObjectName(QStringLiteral("detailPane"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_detail, 1);
    m_root->addWidget(m_mainLayout);

    for (int i = 0; i < m_content.sheets.size(); ++i)
        m_sheets.append(nullptr);

    showScreen(m_selectedTab);
    connect(&m_state.windowState(), &WindowState::showOnboardingChanged, this, &MainView::followOnboarding);
    // Every assignment is a navigation request, also one that repeats the stored value.
    connect(&m_state.windowState(), &WindowState::selectedTabChanged, this, [this] {
        if (!isShowingOnboarding())
            selectTab(m_state.windowState().selectedTab());
    });
    for (const Sheet& sheet : std::as_const(m_content.sheets))
        connect(&m_state.windowState(), sheet.changed, this, &MainView::syncSheets);
    followOnboarding();
}

MainView::~MainView()
{
    for (const QPointer<QDialog>& dialog : m_sheets)
        if (dialog)
            dialog->disconnect(this);
}

QWidget* MainView::buildSidebar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sidebar"));
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the app's icon and name.
    auto* header = new QWidget(bar);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 10);
    headerRow->setSpacing(12);
    auto* icon = new QLabel(header);
    QIcon appIcon = Icons::symbol(QStringLiteral("quorvel"));
    if (appIcon.isNull())
        appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(28, 28));
    headerRow->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Quorvel"), header);
    name->setFont(Theme::font(18, QFont::DemiBold, Theme::FontDesign::Rounded));
    headerRow->addWidget(name);
    headerRow->addStretch();
    column->addWidget(header);
    column->addWidget(separator(bar));

    auto listColumn = [bar](QWidget* host) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(2);
        return layout;
    };
    auto addTabs = [this](QVBoxLayout* layout, int listIndex) {
        for (AppTab tab : sidebarLists()[listIndex])
            addRow(layout, AppTabs::title(tab), AppTabs::icon(tab), showsBetaBadge(tab, listIndex), [this, tab] { selectTab(tab); }, tab);
    };

    // Every tab row in one list that scrolls only when the window is shorter than the default;
    // the phone-app card comes after the rows, never over them.
    auto* scroll = new QScrollArea(bar);
    scroll->setObjectName(QStringLiteral("sidebarRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lists = new QWidget(scroll);
    QVBoxLayout* upper = listColumn(lists);
    addTabs(upper, 0);
    upper->addSpacing(4);
    upper->addWidget(separator(lists));
    upper->addSpacing(4);
    addTabs(upper, 1);
    upper->addSpacing(4);
    upper->addWidget(separator(lists));
    upper->addSpacing(4);
    addTabs(upper, 2);
    upper->addSpacing(8);
    // The card (the phone app's); once dismissed it takes no room.
    if (m_content.sidebarCard)
        upper->addWidget(m_content.sidebarCard(m_state, [this](AppTab tab) { selectTab(tab); }, lists));
    upper->addStretch();
    scroll->setWidget(lists);
    column->addWidget(scroll, 1);
    column->addWidget(separator(bar));

    auto* footer = new QWidget(bar);
    QVBoxLayout* footerColumn = listColumn(footer);
    addRow(footerColumn, QStringLiteral("Settings"), QStringLiteral("gear"), false, [this] {
        if (!m_services.openSettings || !m_services.openSettings())
            toast(notAvailableText(QStringLiteral("Settings")));
    }, std::nullopt);
    addRow(footerColumn, QStringLiteral("Debug"), QStringLiteral("ladybug"), false, [this] {
        if (!m_services.openWindow || !m_services.openWindow(QStringLiteral("debug-console")))
            toast(notAvailableText(QStringLiteral("The debug console")));
    }, std::nullopt);
    column->addWidget(footer);

    // Wide enough for the longest title with its badge, selected (in its bolder font) or not,
    // and the scroll bar beside it.
    int widest = 0;
    for (const SidebarButton* b : std::as_const(m_rows))
        widest = std::max(widest, SidebarButton::widthToShow(b->title(), b->isBeta()));
    const int scrollBar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // The desktop's fonts run wider than the ones the 200 to 250 points were chosen for: the
    // column grows to hold the rows, up to 320.
    bar->setMinimumWidth(std::clamp(widest + 16 + scrollBar, 200, 320));
    bar->setMaximumWidth(std::max(bar->minimumWidth(), 250));
    return bar;
}

void MainView::addRow(QVBoxLayout* column, const QString& title, const QString& icon, bool beta, std::function<void()> action, std::optional<AppTab> tab)
{
    auto* button = new SidebarButton(title, icon, tab && *tab == m_selectedTab, beta, std::move(action), column->parentWidget());
    column->addWidget(button);
    m_rows.append(button);
    m_rowTabs.append(tab);
}

SidebarButton* MainView::row(const QString& title) const
{
    for (SidebarButton* b : m_rows)
        if (b->title() == title)
            return b;
    return nullptr;
}

void MainView::selectTab(AppTab tab)
{
    // The row of the tab already shown keeps its screen and that screen's state.
    if (tab == m_selectedTab && m_screen)
        return;
    m_selectedTab = tab;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(m_rowTabs[i] && *m_rowTabs[i] == tab);
    showScreen(tab);
}

void MainView::showScreen(AppTab tab)
{
    // Each tab's screen is made the first time its row is chosen and kept for the app's life:
    // text typed into a tab is still there after a visit to another row.
    if (m_screen)
        m_screen->hide();
    QPointer<QWidget>& kept = m_screens[int(tab)];
    if (!kept) {
        QWidget* screen = nullptr;
        for (const TabScreen& entry : std::as_const(m_content.tabs))
            if (entry.tab == tab)
                screen = entry.make(m_state, m_services);
        if (!screen)
            screen = new NotAvailableView(AppTabs::title(tab), AppTabs::icon(tab));
        screen->setParent(m_detail);
        m_detailLayout->addWidget(screen);
        kept = screen;
    }
    kept->show();
    m_screen = kept;
    emit screenChanged();
}

// The screens take their colours from the palette as they are made: a change of appearance
// (Settings, or the desktop's colour scheme answering after the window was made) makes them
// again, the one shown included, so no kept screen goes on in the old colours.
void MainView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if ((event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange) || m_remakeQueued || m_screens.isEmpty())
        return;
    m_remakeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_remakeQueued = false;
        for (QPointer<QWidget>& kept : m_screens) {
            if (!kept)
                continue;
            m_detailLayout->removeWidget(kept);
            kept->hide();
            kept->deleteLater();
        }
        m_screens.clear();
        m_screen = nullptr;
        showScreen(m_selectedTab);
    });
}

bool MainView::isShowingOnboarding() const { return m_root->currentWidget() != m_mainLayout; }

void MainView::followOnboarding()
{
    if (m_state.windowState().showOnboarding()) {
        for (QPointer<QDialog>& dialog : m_sheets)
            if (dialog) {
                dialog->disconnect(this);
                dialog->close();
                dialog->deleteLater();
                dialog = nullptr;
            }
        if (!m_onboarding && m_content.onboarding) {
            m_onboarding = m_content.onboarding(m_state, m_services, m_root);
            m_root->addWidget(m_onboarding);
        }
        if (m_onboarding) {
            m_root->setCurrentWidget(m_onboarding);
            return;
        }
    }
    m_root->setCurrentWidget(m_mainLayout);
    if (m_onboarding) {
        m_root->removeWidget(m_onboarding);
        m_onboarding->deleteLater();
        m_onboarding = nullptr;
    }
    // Flags raised while the setup was shown are presented now.
    syncSheets();
}

QDialog* MainView::presentedSheet(int index) const { return index >= 0 && index < m_sheets.size() ? m_sheets[index].data() : nullptr; }

void MainView::syncSheets()
{
    if (isShowingOnboarding())
        return;
    const QList<Sheet>& sheets = m_content.sheets;
    for (int i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        const bool wanted = (m_state.windowState().*sheet.isShown)();
        QPointer<QDialog>& open = m_sheets[i];
        if (!wanted) {
            if (open) {
                open->disconnect(this);
                open->close();
                open->deleteLater();
                open = nullptr;
            }
            continue;
        }
        if (open)
            continue;
        if (!sheet.make) {
            (m_state.windowState().*sheet.setShown)(false);
            toast(notAvailableText(sheet.name));
            continue;
        }
        QDialog* dialog = sheet.make(m_state, m_services, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        open = dialog;
        // Closing the sheet, by any means, clears its flag.
        auto setShown = sheet.setShown;
        connect(dialog, &QDialog::finished, this, [this, setShown, i] {
            m_sheets[i] = nullptr;
            (m_state.windowState().*setShown)(false);
        });
        dialog->open();
    }
}

void MainView::toast(const QString& message) { m_state.notices().showErrorToast(message, std::nullopt, 4); }

#include "moc_MainView.cpp"
