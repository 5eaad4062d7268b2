#include "UI/Settings/StorageSettingsTab.h"

#include "Base/Theme.h"
#include "Store/Meeting.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Store/SettingsTable.h"
#include "UI/Kit/SettingsTable.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/CloudSyncMonitor.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

QString units(qint64 n, const char* unit) { return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s"); }

QColor colourOf(StorageSettingsTab::StatusColour c)
{
    switch (c) {
    case StorageSettingsTab::StatusColour::green: return ScreenWidgets::green();
    case StorageSettingsTab::StatusColour::red: return Theme::themeError();
    case StorageSettingsTab::StatusColour::secondary: break;
    }
    return Theme::themeTextSecondary();
}

void paint(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}
}

QString StorageSettingsTab::syncStatusText(bool syncEnabled, bool initSucceeded, const std::optional<QString>& initError)
{
    if (!syncEnabled)
        return QStringLiteral("Disabled");
    if (initSucceeded)
        return QStringLiteral("Active");
    if (initError)
        return QStringLiteral("Error: ") + *initError;
    return QStringLiteral("Initializing...");
}

StorageSettingsTab::StatusColour StorageSettingsTab::syncStatusColor(bool syncEnabled, bool initSucceeded)
{
    if (!syncEnabled)
        return StatusColour::secondary;
    return initSucceeded ? StatusColour::green : StatusColour::red;
}

QString StorageSettingsTab::relativeTime(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return QStringLiteral("Never");
    const qint64 seconds = date->secsTo(now);
    const qint64 span = qAbs(seconds);
    QString amount;
    if (span < 60)
        amount = units(span, "second");
    else if (span < 3600)
        amount = units(span / 60, "minute");
    else if (span < 86400)
        amount = units(span / 3600, "hour");
    else if (span < 86400 * 30)
        amount = units(span / 86400, "day");
    else if (span < 86400 * 365)
        amount = units(span / (86400 * 30), "month");
    else
        amount = units(span / (86400 * 365), "year");
    return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

StorageSettingsTab::StorageSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Storage"), parent), m_context(context), m_monitor(CloudSyncMonitor::shared())
{
    QVBoxLayout* sync = section(QStringLiteral("Sync"));
    toggle(sync, QStringLiteral("Sync across your computers"), Settings::iCloudSyncEnabled);
    QHBoxLayout* status = row(sync, QStringLiteral("Sync Status"));
    m_dot = ScreenWidgets::text(QStringLiteral("●"), Theme::font(10, QFont::Normal), Theme::themeTextSecondary(), sync->parentWidget());
    m_status = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), sync->parentWidget());
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(380);
    status->addWidget(m_dot);
    status->addWidget(m_status);
    m_received = valueRow(sync, QStringLiteral("Last received"), QString());
    m_sent = valueRow(sync, QStringLiteral("Last sent"), QString());
    m_error = caption(sync, QString(), Theme::themeError());
    m_error->setObjectName(QStringLiteral("syncError"));
    m_check = new QPushButton(QStringLiteral("Check Sync Now"), sync->parentWidget());
    m_check->setObjectName(QStringLiteral("checkSync"));
    connect(m_check, &QPushButton::clicked, this, [this] { m_monitor.checkSyncNow(); });
    sync->addWidget(m_check, 0, Qt::AlignLeft);
    m_probe = caption(sync, QString());
    m_probe->setObjectName(QStringLiteral("probeResult"));
    QLabel* container = valueRow(sync, QStringLiteral("Container"), m_monitor.containerID().isEmpty() ? QStringLiteral("None") : m_monitor.containerID());
    container->setFont(Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced));
    container->setWordWrap(true);
    caption(sync, QStringLiteral("Your dictionary, snippets and profile sync through one shared file: point two computers at the same file "
                                 "with any folder-syncing tool. Notes and transcriptions stay on this computer: there is no cloud account "
                                 "here. \"Check Sync Now\" reads the sync file and tells what it holds."));
    m_restart = caption(sync, QStringLiteral("Changing this setting requires restarting the app."), ScreenWidgets::orange());

    QVBoxLayout* recordings = section(QStringLiteral("Recordings"));
    toggle(recordings, QStringLiteral("Auto-save audio recordings"), Settings::autoSaveRecordings);
    intChoice(recordings, QStringLiteral("Keep unsaved recordings for"), Settings::recordingRetentionDays,
              {{QStringLiteral("Forever"), 0}, {QStringLiteral("3 days"), 3}, {QStringLiteral("7 days"), 7}, {QStringLiteral("14 days"), 14},
               {QStringLiteral("30 days"), 30}});
    QHBoxLayout* folder = row(recordings, QStringLiteral("Recordings folder"));
    const QString path = Meeting::recordingsDirectory();
    QLabel* pathLabel = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), recordings->parentWidget());
    pathLabel->setText(pathLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, 320));
    pathLabel->setToolTip(path);
    folder->addWidget(pathLabel);
    auto* reveal = new QPushButton(QStringLiteral("Reveal"), recordings->parentWidget());
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (m_context.revealFolder)
            m_context.revealFolder(Meeting::recordingsDirectory());
    });
    folder->addWidget(reveal);

    connect(&m_monitor, &CloudSyncMonitor::changed, this, &StorageSettingsTab::refresh);
    follow(Settings::iCloudSyncEnabled, this, [this] { refresh(); });
    finish();
}

void StorageSettingsTab::refresh()
{
    SettingsStore& s = m_context.settings;
    const bool enabled = s.value(Settings::iCloudSyncEnabled);
    const bool succeeded = s.value(Settings::cloudKitContainerInitSucceeded);
    const auto error = s.lookup(Settings::cloudKitContainerInitError);
    m_status->setText(syncStatusText(enabled, succeeded, error ? std::optional<QString>(*error) : std::nullopt));
    paint(m_dot, colourOf(syncStatusColor(enabled, succeeded)));
    const QDateTime now = m_context.clock.now();
    m_received->setText(relativeTime(m_monitor.lastImportDate(), now));
    m_sent->setText(relativeTime(m_monitor.lastExportDate(), now));
    m_error->setVisible(m_monitor.lastEventError().has_value());
    m_error->setText(QStringLiteral("⚠ ") + m_monitor.lastEventError().value_or(QString()));
    m_check->setText(m_monitor.isChecking() ? QStringLiteral("Checking…") : QStringLiteral("Check Sync Now"));
    m_check->setEnabled(!m_monitor.isChecking() && enabled);
    m_probe->setVisible(m_monitor.probeResult().has_value());
    m_probe->setText((m_monitor.probeOK() ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + m_monitor.probeResult().value_or(QString()));
    paint(m_probe, m_monitor.probeOK() ? ScreenWidgets::green() : ScreenWidgets::orange());
    m_restart->setVisible(enabled);
}
