#include "Base/UpdateManager.h"

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Base/SettingsTable.h"
#include "Platform/SharedRegistry.h"

#include <cmath>

UpdateManager::UpdateManager(SettingsStore& settings, DebugConsole& debug, Clock& clock, QObject* parent)
    : QObject(parent), m_debug(debug), m_clock(clock)
{
    if (auto date = settings.lookup(Settings::lastUpdateCheck))
        m_lastUpdateCheck = *date;
}

UpdateManager& UpdateManager::shared()
{
    return SharedRegistry::get<UpdateManager>([] {
        return std::make_unique<UpdateManager>(SettingsStore::shared(), DebugConsole::shared(), Clock::shared());
    });
}

void UpdateManager::checkForUpdates()
{
    m_debug.log(QStringLiteral("Software update service not available - cannot check for updates"),
                DebugConsole::LogLevel::warning, QStringLiteral("Updates"));
}

QString UpdateManager::lastCheckDescription() const
{
    if (!m_lastUpdateCheck)
        return QStringLiteral("Never");
    return relativeDescription(*m_lastUpdateCheck, m_clock.now());
}

QString UpdateManager::currentVersion()
{
    const QString v = QStringLiteral(QUORVEL_VERSION);
    return v.isEmpty() ? QStringLiteral("Unknown") : v;
}

QString UpdateManager::buildNumber()
{
    const QString b = QStringLiteral(QUORVEL_BUILD_NUMBER);
    return b.isEmpty() ? QStringLiteral("Unknown") : b;
}

QString UpdateManager::relativeDescription(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    struct Unit { qint64 seconds; const char* name; };
    static const Unit units[] = {{365LL * 86400, "year"}, {30LL * 86400, "month"}, {7LL * 86400, "week"},
                                 {86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
    if (magnitude == 0)
        return QStringLiteral("now");
    for (const Unit& u : units) {
        if (magnitude >= u.seconds) {
            const qint64 n = magnitude / u.seconds;
            const QString amount = QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(u.name), n == 1 ? QString() : QStringLiteral("s"));
            return seconds > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
        }
    }
    return QStringLiteral("now");
}

#include "moc_UpdateManager.cpp"
