#pragma once
// The Feedback & Support tab: the maker's help, support and feedback pages, and the app version,
// system version and processor architecture to quote in a report.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

struct BuildInfo;

class FeedbackSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    explicit FeedbackSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
    /// The app version shown here and in About ("1.0" when the build has none).
    static QString appVersion(const BuildInfo& info);
    /// The kernel's machine name (`uname`), "unknown" when it can't be read.
    static QString machineName();
};
