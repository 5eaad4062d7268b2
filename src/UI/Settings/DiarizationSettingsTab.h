#pragma once
// The Speaker Diarization tab: telling speakers apart in meetings, the most speakers to look for
// and automatic labels.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class DiarizationSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    explicit DiarizationSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
};
