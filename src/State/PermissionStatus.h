#pragma once
// The app's copies of the microphone, accessibility and input-monitoring permissions, as the
// permissions service last read them (the shared state is wired to the shared service).

#include "State/StateObject.h"

class PermissionStatus : public StateObject {
    Q_OBJECT
public:
    explicit PermissionStatus(SettingsStore& settings, QObject* parent = nullptr);

    bool hasMicrophonePermission() const { return m_hasMicrophonePermission; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    bool hasInputMonitoringPermission() const { return m_hasInputMonitoringPermission; }
    /// The first permission check has not come back yet: the flags above are not known.
    bool permissionsPending() const { return m_permissionsPending; }

    void setHasMicrophonePermission(bool value);
    void setHasAccessibilityPermission(bool value);
    void setHasInputMonitoringPermission(bool value);
    void setPermissionsPending(bool value);

signals:
    void hasMicrophonePermissionChanged();
    void hasAccessibilityPermissionChanged();
    void hasInputMonitoringPermissionChanged();
    void permissionsPendingChanged();

private:
    bool m_hasMicrophonePermission = false;
    bool m_hasAccessibilityPermission = false;
    bool m_hasInputMonitoringPermission = false;
    bool m_permissionsPending = false;
};
