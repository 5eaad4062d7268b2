#include "UI/Settings/PermissionsSettingsTab.h"

#include "App/Base/Theme.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "UI/MainWindow/ScreenWidgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
bool isAutomation(PermissionType t)
{
    return t == PermissionType::automationFinder || t == PermissionType::automationSystemEvents || t == PermissionType::automationBrowser;
}
}

const QList<PermissionType>& PermissionsSettingsTab::rowOrder()
{
    using P = PermissionType;
    static const QList<PermissionType> order{P::microphone,       P::accessibility,    P::speechRecognition,      P::screenRecording,
                                             P::inputMonitoring, P::automationFinder, P::automationSystemEvents, P::automationBrowser};
    return order;
}

PermissionsSettingsTab::PermissionsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Permissions"), parent), m_permissions(context.permissions), m_clock(context.clock)
{
    QVBoxLayout* system = section(QStringLiteral("System Permissions"));
    QVBoxLayout* automation = nullptr;
    for (PermissionType type : rowOrder()) {
        if (isAutomation(type) && !automation)
            automation = section(QStringLiteral("Automation"));
        QVBoxLayout* target = isAutomation(type) ? automation : system;
        const PermissionInfo info(type);
        QHBoxLayout* line = row(target, info.title);
        auto* state = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), target->parentWidget());
        state->setObjectName(QStringLiteral("state:") + rawValue(type));
        line->addWidget(state);
        m_states.append({type, state});
        if (isAutomation(type)) {
            auto* request = new QPushButton(QStringLiteral("Request"), target->parentWidget());
            request->setObjectName(QStringLiteral("request:") + rawValue(type));
            connect(request, &QPushButton::clicked, this, [this, type] {
                if (type == PermissionType::automationFinder)
                    m_permissions.requestFinderAutomation();
                else if (type == PermissionType::automationSystemEvents)
                    m_permissions.requestSystemEventsAutomation();
                else
                    m_permissions.requestBrowserAutomation();
            });
            line->addWidget(request);
        }
        auto* help = new QPushButton(QStringLiteral("Help"), target->parentWidget());
        help->setObjectName(QStringLiteral("help:") + rawValue(type));
        connect(help, &QPushButton::clicked, this, [this, type] { setSelectedPermissionForHelp(type); });
        line->addWidget(help);
        caption(target, info.shortDescription);
    }
    auto* all = new QPushButton(QStringLiteral("Request All Automation Permissions"), automation->parentWidget());
    connect(all, &QPushButton::clicked, this, &PermissionsSettingsTab::requestAllAutomation);
    automation->addWidget(all, 0, Qt::AlignLeft);
    caption(automation, QStringLiteral("This checks the file manager and the session bus; the browser row asks on its own."));
    auto* reset = new QPushButton(QStringLiteral("Switched on in the desktop's settings but still not working? Reset and ask again"),
                                  automation->parentWidget());
    connect(reset, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { m_permissions.resetPermissions(); }, Qt::QueuedConnection);
    });
    automation->addWidget(reset, 0, Qt::AlignLeft);
    connect(&m_permissions, &PermissionsManager::permissionChanged, this, &PermissionsSettingsTab::refresh);
    refresh();
    finish();
}

PermissionsSettingsTab::~PermissionsSettingsTab() { m_clock.cancel(m_timer); }

bool PermissionsSettingsTab::timerRunning() const { return m_timer && m_clock.isPending(m_timer); }

void PermissionsSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    if (!timerRunning())
        m_timer = m_clock.repeating(std::chrono::seconds(1), [this] {
            m_permissions.checkAllPermissions();
            refresh();
        });
}

void PermissionsSettingsTab::hideEvent(QHideEvent* event)
{
    SettingsForm::hideEvent(event);
    m_clock.cancel(m_timer);
    m_timer = 0;
}

void PermissionsSettingsTab::refresh()
{
    for (const auto& [type, label] : m_states) {
        const bool granted = m_permissions.has(type);
        label->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, granted ? ScreenWidgets::green() : ScreenWidgets::orange());
        label->setPalette(pal);
        label->setToolTip(m_permissions.problem(type));
    }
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
    column->addWidget(new PermissionHelpView(*type, &m_permissions, sheet), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, sheet);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    column->addWidget(buttons);
    sheet->resize(520, 460);
    m_sheet = sheet;
    // Closing the sheet clears the selection.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet) {
            m_help.reset();
            m_sheet = nullptr;
            sheet->deleteLater();
        }
    });
    sheet->open();
}
