#include "UI/Settings/AppearanceSettingsTab.h"

#include "App/Base/Theme.h"

AppearanceSettingsTab::AppearanceSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Appearance"), parent)
{
    QVBoxLayout* look = section(QStringLiteral("Theme"));
    choice(look, QStringLiteral("Appearance"), QStringLiteral("appearanceMode"), QStringLiteral("dark"),
           {{QStringLiteral("System"), QStringLiteral("system")}, {QStringLiteral("Light"), QStringLiteral("light")},
            {QStringLiteral("Dark"), QStringLiteral("dark")}});
    caption(look, QStringLiteral("\"System\" follows the desktop's light or dark choice."));
    QVBoxLayout* accent = section(QStringLiteral("Accent Colour"));
    choice(accent, QStringLiteral("Accent colour"), QString::fromLatin1(Theme::kAccentColorKey), QString::fromLatin1(Theme::kDefaultAccentHex),
           {{QStringLiteral("Red"), QStringLiteral("E53E3E")}, {QStringLiteral("Orange"), QStringLiteral("DD6B20")},
            {QStringLiteral("Green"), QStringLiteral("38A169")}, {QStringLiteral("Blue"), QStringLiteral("3182CE")},
            {QStringLiteral("Purple"), QStringLiteral("805AD5")}, {QStringLiteral("Pink"), QStringLiteral("D53F8C")}});
    finish();
}
