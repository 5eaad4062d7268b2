#pragma once
// What the Settings window hands every tab: the part of the app state the tabs show, the settings
// store, the shared
// services the tabs observe, the clock of their timers, and the desktop calls they make
// (injectable, so tests see what a tab asked for).

#include "UI/Settings/SettingsState.h"
#include "UI/Settings/SettingsTab.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>

struct AutoCompleteTabDependencies;
class Clock;
class HotkeyManager;
class PermissionsManager;
class RecordStore;
class TextProcessingSettings;
class SettingsStore;
class UpdateManager;

struct SettingsContext {
    SettingsState state;
    SettingsStore& settings;
    HotkeyManager& hotkeys;
    PermissionsManager& permissions;
    Clock& clock;
    /// Moves the window's selection (the Auto-Complete tab's two-way binding).
    std::function<void(SettingsTab)> select;
    /// Shows a folder in the file manager.
    std::function<void(const QString& path)> revealFolder;
    /// Opens a web page in the default browser.
    std::function<void(const QUrl& url)> openURL;
    /// Runs `work` with the app's record store once the store is ready.
    std::function<void(std::function<void(RecordStore&)> work)> withRecordStore;
    /// The per-app processing settings the Personalization tab edits.
    TextProcessingSettings* textProcessing = nullptr;
    /// Runs the profile analysis prompt through the local language model: the answer, or why
    /// there is none.
    std::function<void(const QString& instructions, std::function<void(std::expected<QString, QString>)> done)> analyzeProfile;
    /// The Auto-Complete tab's desktop and services (none: the app's own).
    std::shared_ptr<AutoCompleteTabDependencies> autoComplete = nullptr;
    /// Asks for the sync file (starting at `current`); empty when the user cancels.
    std::function<QString(const QString& current)> chooseSyncFile;
    /// The update state the Advanced tab shows (none: the shared one).
    UpdateManager* updates = nullptr;
};
