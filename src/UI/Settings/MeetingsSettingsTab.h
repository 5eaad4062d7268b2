#pragma once
// The Meetings tab (no sidebar row): recording meetings that Agent Mode starts.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class MeetingsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit MeetingsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
