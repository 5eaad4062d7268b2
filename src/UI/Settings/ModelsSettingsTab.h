#pragma once
// The Models tab: the app's model screen (the same as the main window's Models tab), the filler-word
// switch, and "Manage Models..." for the download sheet.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class ModelsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit ModelsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
