#pragma once
// The app's own help window for one permission: what it is for, why it is needed, how to turn
// it on and reset it, what to try when it does not work, the current state with the reason it
// is missing, and a "Request Permission" button that does what Linux allows.

#include "System/PermissionsManager.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

class PermissionHelpView : public QWidget {
    Q_OBJECT
public:
    PermissionHelpView(PermissionType type, PermissionsManager* manager, QWidget* parent = nullptr);

    PermissionType type() const { return m_type; }
    /// "Granted" or "Not granted: " and the reason.
    QString statusText() const;
    QPushButton* requestButton() const { return m_request; }

private:
    void updateStatus();

    PermissionType m_type;
    QPointer<PermissionsManager> m_manager;
    QLabel* m_status = nullptr;
    QPushButton* m_request = nullptr;
};
