#include "Assistant/WorkJournalSettings.h"

#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"

WorkJournalSettings::WorkJournalSettings(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(enabledKey))
            emit isEnabledChanged(isEnabled());
        else if (key == QLatin1String(pausedKey))
            emit isPausedChanged(isPaused());
    });
}

WorkJournalSettings& WorkJournalSettings::shared()
{
    return SharedRegistry::get<WorkJournalSettings>([] { return std::make_unique<WorkJournalSettings>(SettingsStore::shared()); });
}

bool WorkJournalSettings::isEnabled() const { return m_settings.boolOr(QLatin1String(enabledKey), false); }
void WorkJournalSettings::setIsEnabled(bool enabled) { m_settings.setBool(QLatin1String(enabledKey), enabled); }
bool WorkJournalSettings::isPaused() const { return m_settings.boolOr(QLatin1String(pausedKey), false); }
void WorkJournalSettings::setIsPaused(bool paused) { m_settings.setBool(QLatin1String(pausedKey), paused); }
