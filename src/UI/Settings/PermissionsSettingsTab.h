#pragma once
// The Permissions tab: one row per permission with its state, a help button that opens the
// help sheet for that permission, a request button on the automation rows, and a check of
// every permission each second while the tab is shown.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include "Platform/Clock.h"
#include "System/PermissionsManager.h"

#include <QPointer>
#include <optional>

class QDialog;

class PermissionsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit PermissionsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ~PermissionsSettingsTab() override;

    static const QList<PermissionType>& rowOrder();
    std::optional<PermissionType> selectedPermissionForHelp() const { return m_help; }
    void setSelectedPermissionForHelp(std::optional<PermissionType> type);
    QDialog* helpSheet() const { return m_sheet; }
    bool timerRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void requestAllAutomation();

    PermissionsManager& m_permissions;
    Clock& m_clock;
    Clock::TimerId m_timer = 0;
    std::optional<PermissionType> m_help;
    QPointer<QDialog> m_sheet;
    QList<QPair<PermissionType, QLabel*>> m_states;
};
