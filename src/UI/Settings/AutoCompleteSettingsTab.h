#pragma once
// The Auto-Complete tab: the suggestion switches bound to the app state, the delay and length,
// and the links to the Personalization and Models tabs.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class AutoCompleteSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit AutoCompleteSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
