#include "App/MenuBarExtra.h"

#include "Dictation/SystemSpeechRecognizer.h"

#include "State/AppState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Assistant/PendingActionStore.h"
#include "Assistant/WorkJournalSettings.h"
#include "Platform/Workspace.h"
#include "System/HotkeyManager.h"
#include "Platform/DesktopSession.h"
#include "System/PermissionsManager.h"

#include <QActionGroup>
#include <algorithm>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

// ---- MenuBarPanel ---------------------------------------------------------------------------

MenuBarPanel::MenuBarPanel(MenuBarView* view)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_view(view)
{
    setObjectName(QStringLiteral("menu-bar-panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
}

void MenuBarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = Theme::themeSurface();
    fill.setAlpha(248);
    p.fillPath(card, fill);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawPath(card);
}

// ---- pure parts -----------------------------------------------------------------------------

QStringList MenuBarExtra::unavailableLines(const DesktopLimits& limits)
{
    QStringList lines;
    QStringList reasons;
    auto add = [&](const QString& reason, const QString& subject) {
        const QString r = reason.trimmed();
        if (r.isEmpty() || reasons.contains(r))
            return;
        reasons << r;
        lines << subject + r;
    };
    add(limits.hotkeys, QStringLiteral("Global hotkeys are off: "));
    add(limits.workspace, QStringLiteral("The active app cannot be followed: "));
    add(limits.accessibility, QStringLiteral("Text in other apps is limited to the selection: "));
    if (!limits.trayAvailable)
        lines << QStringLiteral("No system tray on this desktop: these actions are in the Quorvel menu.");
    return lines;
}

MenuBarExtra::DesktopLimits MenuBarExtra::systemLimits(bool trayAvailable)
{
    DesktopLimits limits;
    limits.hotkeys = HotkeyManager::shared().unavailableReason();
    limits.workspace = Workspace::shared().unavailableReason();
    PermissionsManager& permissions = PermissionsManager::shared();
    if (!permissions.hasAccessibilityPermission()) {
        limits.accessibility = permissions.problem(PermissionType::accessibility);
        if (limits.accessibility.isEmpty())
            limits.accessibility = QStringLiteral("The accessibility bus (AT-SPI) is not reachable.");
    }
    limits.trayAvailable = trayAvailable;
    return limits;
}

QRect MenuBarExtra::popupPlacement(const QRect& icon, const QPoint& cursor, const QSize& panel, const QRect& area)
{
    const QRect anchor = icon.isEmpty() ? QRect(cursor, QSize(1, 1)) : icon;
    constexpr int gap = 4;
    int x = anchor.center().x() - panel.width() / 2;
    const bool upperHalf = anchor.center().y() < area.center().y();
    int y = upperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - panel.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - panel.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - panel.height()));
    return QRect(QPoint(x, y), panel);
}

MenuBarView::Inputs MenuBarExtra::inputs(const Dependencies& s)
{
    MenuBarView::Inputs in;
    if (AppState* state = s.state) {
        in.isListening = state->dictationStatus().isListening();
        in.isReading = state->readAloudStatus().isReading() || state->readAloudStatus().isGeneratingAudio();
        // Dictation works without a downloaded model: the system recognizer takes it then.
        const bool systemSpeech = s.systemSpeechAvailable ? s.systemSpeechAvailable() : SystemSpeechRecognizer::shared().isAvailable();
        in.sttReady = state->modelSelection().downloadedModels().contains(state->modelSelection().selectedSTTModel()) || systemSpeech;
        in.manualCategoryOverride = state->dictationSettings().manualCategoryOverride();
    }
    if (HotkeyManager* hotkeys = s.hotkeys) {
        // The keys that act on this desktop: on Wayland the ones its own shortcuts hold, and no
        // badge for a hotkey nothing runs there (the Stop key's Escape).
        using H = HotkeyManager::Hotkey;
        in.desktopHoldsKeys = DesktopSession::current().isWayland();
        in.dictationHotkeyDescription = hotkeys->shortcutHere(H::dictation).value_or(QString());
        in.readAloudShortcut = hotkeys->shortcutHere(H::readAloud).value_or(QString());
        in.stopShortcut = hotkeys->shortcutHere(H::stop).value_or(QString());
    }
    if (s.pending)
        in.pendingApprovals = int(s.pending->pendingActions(s.now ? s.now() : QDateTime::currentDateTimeUtc()).size());
    if (s.journal) {
        in.journalEnabled = s.journal->isEnabled();
        in.journalPaused = s.journal->isPaused();
    }
    if (s.limits)
        in.unavailable = unavailableLines(s.limits());
    return in;
}

QList<QAction*> MenuBarExtra::fillMenu(QMenu* menu, QAction* before, const MenuBarView::Inputs& in, const MenuBarView::Actions& actions,
                                       bool includeQuit)
{
    QList<QAction*> added;
    auto place = [&](QAction* a) {
        menu->insertAction(before, a);
        added << a;
        return a;
    };
    auto separator = [&] {
        auto* a = new QAction(menu);
        a->setSeparator(true);
        place(a);
    };
    const auto status = MenuBarStatusSection::status(in.isListening, in.isReading, in.sttReady);
    auto* statusLine = place(new QAction(status.text, menu));
    // Information lines, not commands: greyed, and they say so.
    statusLine->setEnabled(false);
    statusLine->setStatusTip(QStringLiteral("An information line: what Quorvel is doing now."));
    for (const QString& line : in.unavailable) {
        auto* note = place(new QAction(QStringLiteral("⚠ ") + line, menu));
        note->setEnabled(false);
        note->setStatusTip(QStringLiteral("An information line: what this desktop does not offer Quorvel."));
    }
    QString section = QStringLiteral("Status");
    auto* contextGroup = new QActionGroup(statusLine); // goes with the actions it groups
    for (const MenuBarView::RowSpec& row : MenuBarView::rows(in)) {
        if (row.command == MenuBarView::Command::quit && !includeQuit)
            continue;
        if (row.section != section) {
            separator();
            section = row.section;
        }
        QString text = row.title;
        if (row.shortcut && !row.shortcut->isEmpty())
            text += QLatin1Char('\t') + *row.shortcut;
        auto* action = place(new QAction(Icons::symbol(row.icon, MenuBarView::tintColor(row.tint)), text, menu));
        action->setObjectName(row.title);
        if (row.command == MenuBarView::Command::chooseCategory) {
            action->setCheckable(true);
            action->setChecked(row.category == in.manualCategoryOverride); // none: "Auto-detect"
            contextGroup->addAction(action);
        }
        QObject::connect(action, &QAction::triggered, menu, MenuBarView::actionFor(row, actions));
    }
    return added;
}

// ---- MenuBarExtra ---------------------------------------------------------------------------

MenuBarExtra::MenuBarExtra(Dependencies sources, MenuBarView::Actions actions, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_actions(std::move(actions))
{
    // Rows that lead elsewhere close the panel first; the context choice keeps it open.
    MenuBarView::Actions panelActions = m_actions;
    auto closing = [this](std::function<void()> f) {
        return [this, f] {
            if (m_panel)
                m_panel->hide();
            if (f)
                f();
        };
    };
    for (auto member : {&MenuBarView::Actions::startDictation, &MenuBarView::Actions::readSelection, &MenuBarView::Actions::stopAll,
                        &MenuBarView::Actions::openApp, &MenuBarView::Actions::openAssistant, &MenuBarView::Actions::openWorkJournal,
                        &MenuBarView::Actions::quit})
        panelActions.*member = closing(m_actions.*member);
    m_panel = new MenuBarPanel(new MenuBarView(panelActions));

    auto refreshLater = [this] { refresh(); };
    if (AppState* state = m_sources.state) {
        onChanges(this, {{state->dictationStatus(), &DictationStatus::isListeningChanged}, {state->readAloudStatus(), &ReadAloudStatus::isReadingChanged},
            {state->readAloudStatus(), &ReadAloudStatus::isGeneratingAudioChanged}, {state->modelSelection(), &ModelSelection::downloadedModelsChanged},
            {state->modelSelection(), &ModelSelection::selectedSTTModelChanged}, {state->dictationSettings(), &DictationSettings::manualCategoryOverrideChanged},
            {state->permissionStatus(), &PermissionStatus::hasAccessibilityPermissionChanged}}, refreshLater);
    }
    if (m_sources.hotkeys) {
        connect(m_sources.hotkeys, &HotkeyManager::bindingsChanged, this, refreshLater);
        connect(m_sources.hotkeys, &HotkeyManager::availabilityChanged, this, refreshLater);
    }
    if (m_sources.pending)
        connect(m_sources.pending, &PendingActionStore::actionsChanged, this, refreshLater);
    if (m_sources.journal) {
        connect(m_sources.journal, &WorkJournalSettings::isEnabledChanged, this, refreshLater);
        connect(m_sources.journal, &WorkJournalSettings::isPausedChanged, this, refreshLater);
    }
    refresh();
}

MenuBarExtra::~MenuBarExtra()
{
    delete m_panel.data();
    delete m_trayMenu;
}

bool MenuBarExtra::install(QMenu* appMenu, QAction* quitAction)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Quorvel"));
        m_trayMenu = new QMenu();
        connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
            m_trayMenu->clear();
            fillMenu(m_trayMenu, nullptr, inputs(m_sources), m_actions, true);
        });
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                togglePanel(m_tray->geometry());
        });
        refresh();
        m_tray->show();
        return true;
    }
    // No tray host: the app menu carries the panel's rows (Quit is already there).
    m_appMenu = appMenu;
    m_appMenuQuit = quitAction;
    if (m_appMenu)
        connect(m_appMenu.data(), &QMenu::aboutToShow, this, &MenuBarExtra::rebuildAppMenu);
    refresh();
    return false;
}

void MenuBarExtra::rebuildAppMenu()
{
    if (!m_appMenu)
        return;
    for (const QPointer<QAction>& a : std::as_const(m_appMenuActions))
        delete a.data();
    m_appMenuActions.clear();
    QList<QAction*> added = fillMenu(m_appMenu, m_appMenuQuit, inputs(m_sources), m_actions, false);
    auto* trailing = new QAction(m_appMenu);
    trailing->setSeparator(true);
    m_appMenu->insertAction(m_appMenuQuit, trailing);
    added << trailing;
    for (QAction* a : added)
        m_appMenuActions << a;
}

void MenuBarExtra::togglePanel(const QRect& icon)
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    refresh();
    m_panel->adjustSize();
    const QPoint cursor = QCursor::pos();
    QScreen* screen = icon.isEmpty() ? QGuiApplication::screenAt(cursor) : QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel->setGeometry(popupPlacement(icon, cursor, m_panel->sizeHint(), screen->availableGeometry()));
    m_panel->show();
}

void MenuBarExtra::refresh()
{
    const MenuBarView::Inputs in = inputs(m_sources);
    if (m_panel)
        m_panel->view()->setInputs(in);
    if (m_tray)
        m_tray->setIcon(menuBarIcon(in.isListening, in.isReading));
    if (m_appMenu)
        rebuildAppMenu();
}

#include "moc_MenuBarExtra.cpp"
