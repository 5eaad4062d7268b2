#include "UI/Settings/ExtensionsSettingsTab.h"

ExtensionsSettingsTab::ExtensionsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Extensions"), parent)
{
    QVBoxLayout* general = section(QStringLiteral("Extensions"));
    toggle(general, QStringLiteral("Update extensions automatically"), QStringLiteral("autoUpdateExtensions"), true);
    caption(general, QStringLiteral("Installing and listing extensions is not available in this build yet."));
    finish();
}
