#pragma once
// The Speech Engine tab: the dictation language, punctuation and numbers, the AI enhancement of
// direct dictation, and Agent Mode's wake word and command switches.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class DictationSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit DictationSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
};
