#pragma once
// The help texts for one permission, as the settings screens and the app's own help windows
// show them. `settingsPath` is the identifier of the app's help window for that permission
// (the three automation permissions share one), opened by "Open Settings Help".

#include "System/PermissionsManager.h"

#include <QString>
#include <QStringList>

class DesktopSession;
class HotkeyManager;

struct PermissionInfo {
    PermissionType type = PermissionType::microphone;
    QString title;
    QString shortDescription;
    QString detailedDescription;
    QString whyNeeded;
    QStringList howToEnable;
    QStringList howToReset;
    QString settingsPath;
    QString helpWindowTitle; ///< "<title> Help"; "Automation Help" for the shared automation window
    QStringList troubleshooting;

    explicit PermissionInfo(PermissionType type);
    /// The texts for a session of this kind (what a Wayland desktop needs and allows), with the
    /// shared hotkeys' keys.
    PermissionInfo(PermissionType type, const DesktopSession& session);
    /// The same, with the keys of `hotkeys` (on sway: the lines to add for them, or what sway's
    /// configuration binds once they have read it).
    PermissionInfo(PermissionType type, const DesktopSession& session, const HotkeyManager& hotkeys);

    /// One permission per help window (automationFinder stands for the three automation ones).
    static QList<PermissionType> helpWindowTypes();
    /// The help window identifiers, one per pane ("help-microphone", ..., "help-automation").
    static QStringList helpWindowIdentifiers();
};
