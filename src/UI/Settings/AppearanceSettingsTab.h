#pragma once
// The Appearance tab: light, dark or the desktop's choice, and the accent colour.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class AppearanceSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit AppearanceSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
