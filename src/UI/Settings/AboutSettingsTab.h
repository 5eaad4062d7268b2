#pragma once
// The About tab: the app, its version and build, the maker's pages, and the credits of the
// runtimes it links.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

class AboutSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    explicit AboutSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
    static QString credits();
};
