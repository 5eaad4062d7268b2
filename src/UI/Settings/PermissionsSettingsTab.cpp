#include "UI/Settings/PermissionsSettingsTab.h"

#include "Platform/Clock.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
QColor muted() { return ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.6); }
QFont footerFont() { return Theme::font(11, QFont::Normal); }

void setSymbol(QLabel* label, const QString& name, const QColor& colour, int size)
{
    label->setPixmap(Icons::symbol(name, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setProperty("symbol", name);
    label->setProperty("colour", colour);
}

void setProminent(QPushButton* button, bool prominent, const SettingsStore& settings)
{
    if (prominent) {
        const QColor accent = Color::accent(settings);
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 6px; padding: 4px 12px; }"
                                             "QPushButton:pressed { background-color: %3; }")
                                  .arg(accent.name(), Color::accentContrastText(settings).name(), accent.darker(120).name()));
    } else {
        button->setStyleSheet(QString());
    }
    button->setProperty("prominent", prominent);
}
}

const QList<PermissionType>& PermissionsSettingsTab::rowOrder()
{
    using P = PermissionType;
    static const QList<PermissionType> order{P::microphone,       P::accessibility,    P::speechRecognition,      P::screenRecording,
                                             P::inputMonitoring, P::automationFinder, P::automationSystemEvents, P::automationBrowser};
    return order;
}

bool PermissionsSettingsTab::isAutomation(PermissionType t)
{
    return t == PermissionType::automationFinder || t == PermissionType::automationSystemEvents || t == PermissionType::automationBrowser;
}

PermissionsSettingsTab::RowLook PermissionsSettingsTab::rowLook(PermissionType type, bool granted)
{
    if (granted)
        return {QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), QStringLiteral("Settings")};
    if (isAutomation(type))
        return {QStringLiteral("questionmark.circle"), muted(), QStringLiteral("Request")};
    return {QStringLiteral("exclamationmark.circle.fill"), ScreenWidgets::orange(), QStringLiteral("Grant")};
}

PermissionsSettingsTab::Summary PermissionsSettingsTab::summary(bool microphone, bool accessibility)
{
    if (microphone && accessibility)
        return {QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), QStringLiteral("All required permissions granted")};
    return {QStringLiteral("exclamationmark.circle.fill"), ScreenWidgets::orange(), QStringLiteral("Some permissions missing")};
}

PermissionsSettingsTab::PermissionsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Permissions"), parent), m_permissions(context.permissions), m_clock(context.clock)
{
    using P = PermissionType;
    QVBoxLayout* core = section(QStringLiteral("Core Permissions"));
    addRow(core, P::microphone);
    addRow(core, P::accessibility);
    // A link that wraps with the window's width.
    auto* reset = new QLabel(QStringLiteral("<a href=\"reset\" style=\"color: %1; text-decoration: none;\">%2</a>")
                                 .arg(Color::accent(settings()).name(),
                                      QStringLiteral("Switched on in the desktop's settings but still not working? Reset and ask again")),
                             core->parentWidget());
    reset->setObjectName(QStringLiteral("resetLink"));
    reset->setTextFormat(Qt::RichText);
    reset->setWordWrap(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setFont(footerFont());
    reset->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(reset, &QLabel::linkActivated, this, [this] {
        QMetaObject::invokeMethod(this, [this] { m_permissions.resetPermissions(); }, Qt::QueuedConnection);
    });
    core->addWidget(reset);
    m_resetLink = reset;
    addRow(core, P::speechRecognition);
    footer(QStringLiteral("Required for basic dictation functionality"));

    QVBoxLayout* optional = section(QStringLiteral("Optional Permissions"));
    addRow(optional, P::screenRecording);
    addRow(optional, P::inputMonitoring);
    // On Wayland the desktop sees the shortcut's keys (the row says so): nothing improves them.
    footer(DesktopSession::current().isWayland() ? QStringLiteral("Screen Recording enables Live Subtitles.")
                                                 : QStringLiteral("Screen Recording enables Live Subtitles. Input Monitoring improves hotkey reliability."));

    QVBoxLayout* automation = section(QStringLiteral("Automation Permissions"));
    addRow(automation, P::automationFinder);
    addRow(automation, P::automationSystemEvents);
    addRow(automation, P::automationBrowser);
    auto* all = new QPushButton(Icons::symbol(QStringLiteral("hand.raised.fill"), Color::accentContrastText(settings())),
                                QStringLiteral("Request All Automation Permissions"), automation->parentWidget());
    all->setObjectName(QStringLiteral("requestAll"));
    all->setToolTip(QStringLiteral("This checks again that the file manager and the desktop's session bus answer"));
    setProminent(all, true, settings());
    connect(all, &QPushButton::clicked, this, &PermissionsSettingsTab::requestAllAutomation);
    automation->addWidget(all, 0, Qt::AlignLeft);
    footer(QStringLiteral("Required for Agent mode to interact with the file manager and control system settings."));
    footer(QStringLiteral("⚠️ Note: the desktop shows no automation prompt. Click 'Request' to check the file manager, the session bus "
                          "or the browsers again."),
           ScreenWidgets::orange());

    QVBoxLayout* status = section(QStringLiteral("Status"));
    auto* line = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(ScreenWidgets::text(QStringLiteral("All Permissions Status"), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(),
                                         status->parentWidget()));
    m_summaryLine = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), muted(), status->parentWidget());
    m_summaryLine->setObjectName(QStringLiteral("summaryLine"));
    texts->addWidget(m_summaryLine);
    line->addLayout(texts);
    line->addStretch();
    m_summarySymbol = new QLabel(status->parentWidget());
    m_summarySymbol->setObjectName(QStringLiteral("summarySymbol"));
    line->addWidget(m_summarySymbol);
    status->addLayout(line);

    connect(&m_permissions, &PermissionsManager::permissionChanged, this, &PermissionsSettingsTab::refresh);
    refresh();
    finish();
}

PermissionsSettingsTab::~PermissionsSettingsTab() { m_clock.cancel(m_timer); }

QLabel* PermissionsSettingsTab::footer(const QString& text, const QColor& colour)
{
    QLabel* label = ScreenWidgets::text(text, footerFont(), colour.isValid() ? colour : muted());
    label->setWordWrap(true);
    label->setContentsMargins(4, 0, 4, 0);
    addToBody(label);
    return label;
}

void PermissionsSettingsTab::addRow(QVBoxLayout* section, PermissionType type)
{
    QWidget* owner = section->parentWidget();
    const PermissionInfo info(type);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(12);
    titleLine->addWidget(ScreenWidgets::text(info.title, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), owner));
    auto* status = new QLabel(owner);
    status->setObjectName(QStringLiteral("status:") + rawValue(type));
    titleLine->addWidget(status);
    titleLine->addStretch();
    texts->addLayout(titleLine);
    QLabel* description = ScreenWidgets::text(info.shortDescription, Theme::font(12, QFont::Medium), muted(), owner);
    description->setWordWrap(true);
    texts->addWidget(description);
    line->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* help = new QToolButton(owner);
    help->setObjectName(QStringLiteral("help:") + rawValue(type));
    help->setAutoRaise(true);
    const QColor accent = Color::accent(settings());
    help->setIcon(Icons::symbol(QStringLiteral("questionmark.circle"), accent));
    help->setIconSize(QSize(18, 18));
    help->setProperty("colour", accent);
    help->setToolTip(QStringLiteral("Show detailed help for this permission"));
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QToolButton::clicked, this, [this, type] { setSelectedPermissionForHelp(type); });
    buttons->addWidget(help);
    auto* action = new QPushButton(owner);
    action->setObjectName(QStringLiteral("action:") + rawValue(type));
    connect(action, &QPushButton::clicked, this, [this, type] { runAction(type); });
    buttons->addWidget(action);
    line->addLayout(buttons);
    section->addLayout(line);
    m_rows.append({type, status, action});
}

void PermissionsSettingsTab::runAction(PermissionType type)
{
    if (m_permissions.has(type)) {
        m_permissions.openSettings(type);
        return;
    }
    switch (type) {
    case PermissionType::automationFinder:
        m_permissions.requestFinderAutomation();
        return;
    case PermissionType::automationSystemEvents:
        m_permissions.requestSystemEventsAutomation();
        return;
    case PermissionType::automationBrowser:
        m_permissions.requestBrowserAutomation();
        return;
    default:
        // "Grant": checks again, and opens the help when it is still missing.
        QMetaObject::invokeMethod(this, [this, type] { m_permissions.requestPermission(type); }, Qt::QueuedConnection);
        return;
    }
}

bool PermissionsSettingsTab::timerRunning() const { return m_timer && m_clock.isPending(m_timer); }

void PermissionsSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // The first check comes one second after the tab shows; each runs off the main thread and
    // changes the flags (and so this tab) only where something changed.
    if (!timerRunning())
        m_timer = m_clock.repeating(std::chrono::seconds(1), [this] { m_permissions.checkAllPermissionsInBackground(); });
}

void PermissionsSettingsTab::hideEvent(QHideEvent* event)
{
    SettingsForm::hideEvent(event);
    m_clock.cancel(m_timer);
    m_timer = 0;
}

void PermissionsSettingsTab::refresh()
{
    for (const Row& row : m_rows) {
        const bool granted = m_permissions.has(row.type);
        const RowLook look = rowLook(row.type, granted);
        setSymbol(row.status, look.symbol, look.colour, 16);
        row.status->setToolTip(m_permissions.problem(row.type));
        row.action->setText(look.action);
        setProminent(row.action, !granted, settings());
        if (isAutomation(row.type) && !granted)
            row.action->setToolTip(QStringLiteral("Click to check this automation again"));
        else
            row.action->setToolTip(QString());
    }
    m_resetLink->setVisible(!m_permissions.hasAccessibilityPermission());
    const Summary s = summary(m_permissions.hasMicrophonePermission(), m_permissions.hasAccessibilityPermission());
    m_summaryLine->setText(s.line);
    setSymbol(m_summarySymbol, s.symbol, s.colour, 24);
}

void PermissionsSettingsTab::requestAllAutomation()
{
    m_permissions.requestFinderAutomation();
    m_permissions.requestSystemEventsAutomation();
}

void PermissionsSettingsTab::setSelectedPermissionForHelp(std::optional<PermissionType> type)
{
    m_help = type;
    if (m_sheet) {
        QDialog* old = m_sheet;
        m_sheet = nullptr;
        old->close();
        old->deleteLater();
    }
    if (!type)
        return;
    const PermissionInfo info(*type);
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("permissionHelp:") + rawValue(*type));
    sheet->setWindowTitle(info.helpWindowTitle);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PermissionHelpView(*type, &m_permissions, sheet));
    sheet->setFixedSize(PermissionHelpView::sheetWidth, PermissionHelpView::sheetHeight);
    m_sheet = sheet;
    // Closing the sheet, by its close button or by the window manager, clears the selection.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet) {
            m_help.reset();
            m_sheet = nullptr;
            sheet->deleteLater();
        }
    });
    sheet->open();
}

#include "moc_PermissionsSettingsTab.cpp"
