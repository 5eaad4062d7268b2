#pragma once
// The Advanced tab (no sidebar row): the audio buffer, debug logging, the speech fallback and
// the Debug Console.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class AdvancedSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit AdvancedSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
