#pragma once
// The help sheet for one permission: what it is, why the app needs it, how to switch it on,
// what to try when it does not work and how to have it checked again, all from the
// permission's `PermissionInfo`. Its button does what Linux allows for the permission (see
// `PermissionsManager::requestPermission`), and a line beside it says whether the permission
// is granted now or why not. The close button closes the window the view is in (the Permissions
// tab's sheet, or the app's own help window for the permission).

#include "System/PermissionsManager.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QAbstractButton;

class PermissionHelpView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;
    static constexpr int sheetHeight = 600;

    PermissionHelpView(PermissionType type, PermissionsManager* manager, QWidget* parent = nullptr);

    PermissionType type() const { return m_type; }
    /// "Granted" or "Not granted: " and the reason.
    QString statusText() const;
    QPushButton* requestButton() const { return m_request; }
    QAbstractButton* closeButton() const { return m_close; }
    /// A step number as the sheet shows it: position 0 is "1.".
    static QString stepNumber(int position);

signals:
    /// The close button was pressed (the window holding the view closes too).
    void dismissRequested();

private:
    void updateStatus();

    PermissionType m_type;
    QPointer<PermissionsManager> m_manager;
    QLabel* m_status = nullptr;
    QPushButton* m_request = nullptr;
    QAbstractButton* m_close = nullptr;
};
