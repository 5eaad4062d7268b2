// Texts the services show in toasts, cards and replies send the user to places of this app: a
// "Settings → Tab" each names is a tab of the Settings window.

#include "Assistant/AgentService.h"
#include "Assistant/AssistantLLM.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "UI/Settings/SettingsTab.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(UserTexts, EverySettingsPlaceAServiceTextNamesIsATabOfSettings)
{
    QStringList titles;
    for (SettingsTab tab : SettingsTabs::all())
        titles << SettingsTabs::title(tab);
    const QList<std::pair<const char*, QString>> texts = {
        {"assistant without a model", AssistantLLM::unavailableMessage},
        {"assistant's model failed", AssistantLLM::localFailedMessage},
        {"agent without shell commands", AgentService::shellOffMessage()},
        {"agent without a model", AgentService::noModelMessage()},
        {"autocomplete's model missing", SuggestionGenerator::modelNotDownloadedMessage(QStringLiteral("Gemma"))},
    };
    static const QRegularExpression place(QStringLiteral("Settings → ((?:[A-Z][\\w-]*|&)(?: (?:[A-Z][\\w-]*|&))*)"));
    for (const auto& [what, text] : texts) {
        bool named = false;
        for (auto it = place.globalMatch(text); it.hasNext();) {
            const QString tab = it.next().captured(1);
            named = true;
            EXPECT_TRUE(titles.contains(tab)) << what << " sends the user to Settings → " << tab.toStdString() << ", a tab Settings does not have";
        }
        EXPECT_TRUE(named || !text.contains("Settings")) << what << ": " << text.toStdString();
    }
}
