#pragma once
// The Read Aloud tab: the speech rate and word highlighting.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class ReadAloudSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit ReadAloudSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
