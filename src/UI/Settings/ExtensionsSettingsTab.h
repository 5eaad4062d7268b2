#pragma once
// The Extensions tab (no sidebar row): automatic updates and the local port of the extensions.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class ExtensionsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit ExtensionsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
