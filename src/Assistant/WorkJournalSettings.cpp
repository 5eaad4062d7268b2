#include "Assistant/WorkJournalSettings.h"

#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/SharedRegistry.h"

WorkJournalSettings::WorkJournalSettings(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == Settings::workJournalEnabled.key)
            emit isEnabledChanged(isEnabled());
        else if (key == Settings::workJournalPaused.key)
            emit isPausedChanged(isPaused());
        else if (key == Settings::workJournalExcludedApps.key)
            emit userExcludedBundleIDsChanged(userExcludedBundleIDs());
    });
}

WorkJournalSettings& WorkJournalSettings::shared()
{
    return SharedRegistry::get<WorkJournalSettings>([] { return std::make_unique<WorkJournalSettings>(SettingsStore::shared()); });
}

bool WorkJournalSettings::isEnabled() const { return m_settings.value(Settings::workJournalEnabled); }
void WorkJournalSettings::setIsEnabled(bool enabled) { m_settings.set(Settings::workJournalEnabled, enabled); }
bool WorkJournalSettings::isPaused() const { return m_settings.value(Settings::workJournalPaused); }
void WorkJournalSettings::setIsPaused(bool paused) { m_settings.set(Settings::workJournalPaused, paused); }

const QSet<QString>& WorkJournalSettings::alwaysExcludedBundleIDs()
{
    static const QSet<QString> ids = {
        // macOS bundle identifiers, kept so a list shared with that app means the same
        QStringLiteral("com.1password.1password"), QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.agilebits.onepassword-osx"), QStringLiteral("com.agilebits.onepassword"),
        QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.lastpass.LastPass"),
        QStringLiteral("com.dashlane.dashlanephonefinal"), QStringLiteral("in.sinew.Enpass-Desktop"),
        QStringLiteral("com.keepassxc.keepassxc"), QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("com.apple.keychainaccess"), QStringLiteral("com.apple.Passwords"), QStringLiteral("com.apple.MobileSMS"),
        // the same password managers on Linux (desktop-file ids and WM_CLASS classes)
        QStringLiteral("1password"), QStringLiteral("1Password"), QStringLiteral("bitwarden"), QStringLiteral("Bitwarden"),
        QStringLiteral("enpass"), QStringLiteral("Enpass"), QStringLiteral("org.keepassxc.KeePassXC"),
        QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), QStringLiteral("org.gnome.World.Secrets"),
        // the desktops' keyring managers
        QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("seahorse"), QStringLiteral("Seahorse"),
        QStringLiteral("org.kde.kwalletmanager5"), QStringLiteral("org.kde.kwalletmanager"), QStringLiteral("kwalletmanager5"),
    };
    return ids;
}

QStringList WorkJournalSettings::userExcludedBundleIDs() const
{
    return m_settings.value(Settings::workJournalExcludedApps);
}

void WorkJournalSettings::setUserExcludedBundleIDs(const QStringList& ids)
{
    m_settings.set(Settings::workJournalExcludedApps, ids);
}

bool WorkJournalSettings::isExcluded(const QString& id) const
{
    return alwaysExcludedBundleIDs().contains(id) || userExcludedBundleIDs().contains(id);
}

void WorkJournalSettings::exclude(const QString& id)
{
    if (id.isEmpty() || isExcluded(id))
        return;
    setUserExcludedBundleIDs(userExcludedBundleIDs() << id);
}

void WorkJournalSettings::stopExcluding(const QString& id)
{
    QStringList ids = userExcludedBundleIDs();
    ids.removeAll(id);
    setUserExcludedBundleIDs(ids);
}

#include "moc_WorkJournalSettings.cpp"
