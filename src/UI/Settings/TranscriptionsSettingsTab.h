#pragma once
// The Transcriptions tab: the defaults of new transcriptions and their formatting.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class TranscriptionsSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    explicit TranscriptionsSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
};
