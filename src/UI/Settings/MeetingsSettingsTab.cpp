#include "UI/Settings/MeetingsSettingsTab.h"

MeetingsSettingsTab::MeetingsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Meetings"), parent)
{
    QVBoxLayout* meetings = section(QStringLiteral("Meetings"));
    toggle(meetings, QStringLiteral("Let Agent Mode start meeting recordings"), QStringLiteral("agentRecordingEnabled"), false);
    caption(meetings, QStringLiteral("Watching meeting apps is not available in this build yet."));
    finish();
}
