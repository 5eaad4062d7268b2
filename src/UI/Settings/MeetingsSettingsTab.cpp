#include "UI/Settings/MeetingsSettingsTab.h"
#include "Server/SettingsTable.h"

#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/ExtensionIcons.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace {
const QList<MeetingAppAction>& allActions()
{
    static const QList<MeetingAppAction> list{MeetingAppAction::autoRecord, MeetingAppAction::notify, MeetingAppAction::ignore};
    return list;
}

QWidget* legendLine(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(ScreenWidgets::symbol(symbol, Theme::themeTextSecondary(), 12, w));
    QLabel* label = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), w);
    label->setObjectName(QStringLiteral("legend"));
    line->addWidget(label, 1);
    return w;
}
}

MeetingAppRow::MeetingAppRow(const MeetingApp& app, MeetingAppMonitor& monitor, QWidget* parent) : QWidget(parent), m_app(app), m_monitor(monitor)
{
    ExtensionIcons::ensureResources();
    setObjectName(QStringLiteral("meetingApp:") + app.id);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* icon = ScreenWidgets::symbol(app.icon, Theme::themeTextSecondary(), 16, this);
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    QLabel* name = ScreenWidgets::text(app.name, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), this);
    name->setWordWrap(false);
    line->addWidget(name);
    line->addStretch();
    if (!app.hasLinuxClient()) {
        QLabel* unavailable = ScreenWidgets::text(QStringLiteral("Not available on Linux"), Theme::font(12, QFont::Normal),
                                                  Theme::themeTextSecondary(), this);
        unavailable->setObjectName(QStringLiteral("unavailable"));
        unavailable->setWordWrap(false);
        line->addWidget(unavailable);
        return;
    }
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("action"));
    m_picker->setAccessibleName(app.name);
    m_picker->setFixedWidth(130);
    for (MeetingAppAction a : allActions())
        m_picker->addItem(pickerText(a), rawValue(a));
    line->addWidget(m_picker);
    refresh();
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (const auto a = meetingAppActionFromRaw(m_picker->itemData(index).toString()))
            m_monitor.setAction(*a, m_app.id);
    });
    connect(&m_monitor, &MeetingAppMonitor::appActionsChanged, this, &MeetingAppRow::refresh);
}

QString MeetingAppRow::pickerText(MeetingAppAction action)
{
    switch (action) {
    case MeetingAppAction::autoRecord: return QStringLiteral("Auto Record");
    case MeetingAppAction::notify: return QStringLiteral("Notify");
    case MeetingAppAction::ignore: return QStringLiteral("Don't Alert");
    }
    return {};
}

void MeetingAppRow::refresh()
{
    const QSignalBlocker block(m_picker);
    m_picker->setCurrentIndex(int(allActions().indexOf(m_monitor.action(m_app.id))));
}

MeetingsSettingsTab::MeetingsSettingsTab(const SettingsContext& context, QWidget* parent)
    : MeetingsSettingsTab(context, MeetingAppMonitor::shared(), parent)
{
}

MeetingsSettingsTab::MeetingsSettingsTab(const SettingsContext& context, MeetingAppMonitor& monitor, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Meetings"), parent), m_monitor(monitor)
{
    ExtensionIcons::ensureResources();
    QVBoxLayout* agent = section(QStringLiteral("Agent Control"));
    toggle(agent, QStringLiteral("Allow agent-triggered recording"), Settings::agentRecordingEnabled);
    caption(agent, QStringLiteral("Lets desktop commands (the quorvel command line and its D-Bus service) and connected AI agents "
                                  "(e.g. via MCP) start and stop meeting recording. Off by default — recording still also requires "
                                  "microphone and screen-recording permission either way."));

    QVBoxLayout* detection = section(QStringLiteral("Detection"));
    MeetingAppMonitor* m = &m_monitor;
    boundToggle(detection, QStringLiteral("Enable Meeting App Detection"), [m] { return m->monitoringEnabled(); },
                [m](bool on) { m->setMonitoringEnabled(on); }, m, &MeetingAppMonitor::monitoringEnabledChanged);
    caption(detection, QStringLiteral("When enabled, Quorvel will detect supported meeting apps and take the configured action."));

    QVBoxLayout* apps = section(QStringLiteral("App Actions"));
    for (const MeetingApp& app : MeetingAppMonitor::knownApps()) {
        auto* row = new MeetingAppRow(app, m_monitor, apps->parentWidget());
        apps->addWidget(row);
        m_rows.insert(app.id, row);
    }
    auto* legend = new QWidget(body());
    legend->setObjectName(QStringLiteral("appActionsLegend"));
    auto* legendColumn = new QVBoxLayout(legend);
    legendColumn->setContentsMargins(4, 0, 4, 0);
    legendColumn->setSpacing(3);
    legendColumn->addWidget(legendLine(QStringLiteral("record.circle"), QStringLiteral("Auto Record - Automatically start recording when app launches"), legend));
    legendColumn->addWidget(legendLine(QStringLiteral("bell"), QStringLiteral("Notify - Show a notification to start recording"), legend));
    legendColumn->addWidget(legendLine(QStringLiteral("bell.slash"), QStringLiteral("Don't Alert - Ignore this app"), legend));
    addToBody(legend);

    m_runningRows = section(QStringLiteral("Currently Running"));
    m_runningCard = m_runningRows->parentWidget();
    QLayout* column = body()->layout();
    m_runningTitle = column->itemAt(column->indexOf(m_runningCard) - 1)->widget();
    finish();
    refreshRunning();
    connect(&m_monitor, &MeetingAppMonitor::activeMeetingAppsChanged, this, &MeetingsSettingsTab::refreshRunning);
}

void MeetingsSettingsTab::refreshRunning()
{
    while (QLayoutItem* item = m_runningRows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList active = m_monitor.activeMeetingApps();
    m_runningTitle->setVisible(!active.isEmpty());
    m_runningCard->setVisible(!active.isEmpty());
    const QColor accent = Color::accent(settings());
    for (const QString& id : active) {
        const auto app = MeetingAppMonitor::meetingApp(id);
        if (!app)
            continue;
        auto* row = new QWidget(m_runningCard);
        row->setObjectName(QStringLiteral("running:") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* icon = ScreenWidgets::symbol(app->icon, accent, 16, row);
        icon->setFixedWidth(24);
        line->addWidget(icon);
        QLabel* name = ScreenWidgets::text(app->name, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row);
        name->setObjectName(QStringLiteral("name"));
        line->addWidget(name);
        line->addStretch();
        QLabel* running = ScreenWidgets::text(QStringLiteral("Running"), Theme::font(12, QFont::Medium), ScreenWidgets::green(), row);
        running->setWordWrap(false);
        line->addWidget(running);
        m_runningRows->addWidget(row);
    }
}

QStringList MeetingsSettingsTab::runningNames() const
{
    QStringList names;
    for (int i = 0; i < m_runningRows->count(); ++i)
        if (QWidget* row = m_runningRows->itemAt(i)->widget())
            if (auto* name = row->findChild<QLabel*>(QStringLiteral("name")))
                names << name->text();
    return names;
}

#include "moc_MeetingsSettingsTab.cpp"
