#include "State/PermissionStatus.h"

PermissionStatus::PermissionStatus(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
}

void PermissionStatus::setHasMicrophonePermission(bool value) { assign(m_hasMicrophonePermission, value, &PermissionStatus::hasMicrophonePermissionChanged); }
void PermissionStatus::setHasAccessibilityPermission(bool value) { assign(m_hasAccessibilityPermission, value, &PermissionStatus::hasAccessibilityPermissionChanged); }
void PermissionStatus::setHasInputMonitoringPermission(bool value) { assign(m_hasInputMonitoringPermission, value, &PermissionStatus::hasInputMonitoringPermissionChanged); }
void PermissionStatus::setPermissionsPending(bool value) { assign(m_permissionsPending, value, &PermissionStatus::permissionsPendingChanged); }

#include "moc_PermissionStatus.cpp"
