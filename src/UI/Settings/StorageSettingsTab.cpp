#include "UI/Settings/StorageSettingsTab.h"

#include "Base/Theme.h"
#include "Store/Meeting.h"
#include "Platform/Clock.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"
#include "Platform/SettingsTable.h"
#include "UI/Kit/PhoneAppSection.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/Kit/SettingsTable.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/CloudSyncMonitor.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

QString units(qint64 n, const char* unit) { return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s"); }

QColor colourOf(StorageSettingsTab::StatusColour c)
{
    switch (c) {
    case StorageSettingsTab::StatusColour::green: return ScreenWidgets::green();
    case StorageSettingsTab::StatusColour::orange: return ScreenWidgets::orange();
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

QString StorageSettingsTab::syncStatusText(bool syncEnabled, bool running, const std::optional<QString>& error)
{
    if (!syncEnabled)
        return QStringLiteral("Disabled");
    if (!running)
        return QStringLiteral("Starts when Quorvel restarts");
    if (error)
        return QStringLiteral("Error: ") + *error;
    return QStringLiteral("Active");
}

StorageSettingsTab::StatusColour StorageSettingsTab::syncStatusColor(bool syncEnabled, bool running, bool failed)
{
    if (!syncEnabled)
        return StatusColour::secondary;
    if (!running)
        return StatusColour::orange;
    return failed ? StatusColour::red : StatusColour::green;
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
    toggle(sync, QStringLiteral("Sync dictionary, snippets and profile"), Settings::cloudKeyValueStoreAvailable);
    QHBoxLayout* fileRow = row(sync, QStringLiteral("Sync file"));
    m_file = ScreenWidgets::elided(QString(), Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary(),
                                   sync->parentWidget());
    m_file->setObjectName(QStringLiteral("syncFile"));
    fileRow->addWidget(m_file, 1);
    m_choose = new QPushButton(QStringLiteral("Choose..."), sync->parentWidget());
    m_choose->setObjectName(QStringLiteral("chooseSyncFile"));
    m_choose->setToolTip(QStringLiteral("Choose the file that Quorvel on your computers shares"));
    connect(m_choose, &QPushButton::clicked, this, [this] {
        SettingsStore& s = m_context.settings;
        const QString chosen = m_context.chooseSyncFile ? m_context.chooseSyncFile(CloudKeyValueStore::configuredFilePath(s)) : QString();
        if (chosen.trimmed().isEmpty())
            return; // cancelled: nothing changes
        const QString path = QFileInfo(chosen.trimmed()).absoluteFilePath();
        if (path == CloudKeyValueStore::defaultFilePath())
            s.remove(Settings::cloudKeyValueStorePath);
        else
            s.set(Settings::cloudKeyValueStorePath, path);
    });
    fileRow->addWidget(m_choose);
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
    caption(sync, QStringLiteral("Your dictionary, snippets and profile sync through one shared file: choose the same file on your other "
                                 "computers and keep it in step with any folder-syncing tool. Notes and transcriptions stay on this "
                                 "computer. \"Check Sync Now\" reads the sync file and tells what it holds."));
    m_restart = caption(sync, QStringLiteral("Changing this setting requires restarting the app."), ScreenWidgets::orange());
    m_restart->setObjectName(QStringLiteral("restartNote"));

    QVBoxLayout* recordings = section(QStringLiteral("Recordings"));
    toggle(recordings, QStringLiteral("Auto-save audio recordings"), Settings::autoSaveRecordings);
    intChoice(recordings, QStringLiteral("Keep unsaved recordings for"), Settings::recordingRetentionDays,
              {{QStringLiteral("Forever"), 0}, {QStringLiteral("3 days"), 3}, {QStringLiteral("7 days"), 7}, {QStringLiteral("14 days"), 14},
               {QStringLiteral("30 days"), 30}});
    QHBoxLayout* folder = row(recordings, QStringLiteral("Recordings folder"));
    const QString path = Meeting::recordingsDirectory();
    folder->addWidget(ScreenWidgets::elided(path, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), recordings->parentWidget()), 1);
    auto* reveal = new QPushButton(QStringLiteral("Reveal"), recordings->parentWidget());
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (m_context.revealFolder)
            m_context.revealFolder(Meeting::recordingsDirectory());
    });
    folder->addWidget(reveal);

    QVBoxLayout* phone = section(QStringLiteral("Quorvel on iPhone"));
    phone->addWidget(new IPhoneAppStorageSection(BuildInfo::current().phoneAppLink, phone->parentWidget()));

    connect(&m_monitor, &CloudSyncMonitor::changed, this, &StorageSettingsTab::refresh);
    follow(Settings::cloudKeyValueStoreAvailable, this, [this] { refresh(); });
    follow(Settings::cloudKeyValueStorePath, this, [this] { refresh(); });
    finish();
}

void StorageSettingsTab::refresh()
{
    SettingsStore& s = m_context.settings;
    const bool enabled = CloudKeyValueStore::isEnabled(s);
    const QString configured = CloudKeyValueStore::configuredFilePath(s);
    // This run syncs through the file the monitor watches; a change of either setting waits for
    // the next start.
    const QString runningFile = m_monitor.containerID();
    const bool running = !runningFile.isEmpty() && QFileInfo(runningFile).absoluteFilePath() == QFileInfo(configured).absoluteFilePath();
    const bool pending = enabled ? !running : !runningFile.isEmpty();
    m_status->setText(syncStatusText(enabled, running, m_monitor.lastEventError()));
    paint(m_dot, colourOf(syncStatusColor(enabled, running, m_monitor.lastEventError().has_value())));
    m_file->setFullText(configured);
    const QDateTime now = m_context.clock.now();
    m_received->setText(relativeTime(m_monitor.lastImportDate(), now));
    m_sent->setText(relativeTime(m_monitor.lastExportDate(), now));
    m_error->setVisible(m_monitor.lastEventError().has_value());
    m_error->setText(QStringLiteral("⚠ ") + m_monitor.lastEventError().value_or(QString()));
    m_check->setText(m_monitor.isChecking() ? QStringLiteral("Checking…") : QStringLiteral("Check Sync Now"));
    m_check->setEnabled(!m_monitor.isChecking() && enabled && running);
    m_check->setToolTip(!enabled ? QStringLiteral("Sync is off.")
                        : !running ? QStringLiteral("Quorvel syncs through this file after a restart.")
                                   : QStringLiteral("Reads the sync file and tells what it holds."));
    m_probe->setVisible(m_monitor.probeResult().has_value());
    m_probe->setText((m_monitor.probeOK() ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + m_monitor.probeResult().value_or(QString()));
    paint(m_probe, m_monitor.probeOK() ? ScreenWidgets::green() : ScreenWidgets::orange());
    m_restart->setVisible(pending);
}

#include "moc_StorageSettingsTab.cpp"
