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

    void setHasMicrophonePermission(bool value);
    void setHasAccessibilityPermission(bool value);
    void setHasInputMonitoringPermission(bool value);

signals:
    void hasMicrophonePermissionChanged();
    void hasAccessibilityPermissionChanged();
    void hasInputMonitoringPermissionChanged();

private:
    bool m_hasMicrophonePermission = false;
    bool m_hasAccessibilityPermission = false;
    bool m_hasInputMonitoringPermission = false;
};
