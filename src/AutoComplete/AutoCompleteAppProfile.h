#pragma once
// Per-app autocomplete handling: the built-in display modes (inline, a mirror window, or off),
// a stored per-app override, the caret strategy that last worked in an app, and the user's
// per-app instructions. All stored in the settings store under per-app keys.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "AutoComplete/CursorPositionSource.h"

class SettingsStore;

enum class AutoCompleteDisplayMode { inline_, mirrorWindow, disabled };

namespace AutoCompleteDisplayModes {
QString rawValue(AutoCompleteDisplayMode mode);
std::optional<AutoCompleteDisplayMode> fromRawValue(const QString& raw);
}

struct AutoCompleteAppProfile {
    QString bundleID;
    QString displayName;
    AutoCompleteDisplayMode mode = AutoCompleteDisplayMode::inline_;
    std::optional<QString> note;


    /// The built-in rows: the macOS identifiers first, then the Linux identifiers of the same
    /// apps, then the Linux password managers, keyrings, settings and pinentry prompts (off).
    static const QList<AutoCompleteAppProfile>& builtInProfiles();
    static const AutoCompleteAppProfile* profileFor(const QString& bundleID);

    /// `settings` defaults to the shared store.
    static std::optional<AutoCompleteDisplayMode> storedMode(const QString& bundleID, SettingsStore* settings = nullptr);
    static AutoCompleteDisplayMode effectiveMode(const QString& bundleID, SettingsStore* settings = nullptr);
    static std::optional<CursorPositionSource> learnedStrategy(const QString& bundleID, SettingsStore* settings = nullptr);
    static void recordLearnedStrategy(CursorPositionSource source, const QString& bundleID, SettingsStore* settings = nullptr);
    static std::optional<QString> customInstructions(const QString& bundleID, SettingsStore* settings = nullptr);
    static std::optional<QString> defaultInstructions(const QString& bundleID);
    static void setCustomInstructions(const std::optional<QString>& text, const QString& bundleID,
                                      SettingsStore* settings = nullptr);
    static QStringList bundleIDsWithInstructions(SettingsStore* settings = nullptr);
};
