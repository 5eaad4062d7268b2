#pragma once
// The Permissions tab: the core, optional and automation permissions, each with its state, a
// help button that opens the help sheet for it and a button that grants, requests or shows
// it; the reset link while accessibility is missing; and a summary of the two permissions
// dictation needs. While the tab is shown the permissions are checked once a second, off the
// main thread.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include "Platform/ClockFwd.h"
#include "System/PermissionsManager.h"

#include <QPointer>
#include <optional>

class QAbstractButton;
class QDialog;
class QPushButton;

class PermissionsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit PermissionsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ~PermissionsSettingsTab() override;

    static const QList<PermissionType>& rowOrder();
    static bool isAutomation(PermissionType type);

    /// How a row shows its permission: the status symbol, its colour and the action button.
    struct RowLook {
        QString symbol;
        QColor colour;
        QString action; ///< "Settings", "Grant" or "Request"
    };
    static RowLook rowLook(PermissionType type, bool granted);
    /// The summary: both microphone and accessibility granted, or not.
    struct Summary {
        QString symbol;
        QColor colour;
        QString line;
    };
    static Summary summary(bool microphone, bool accessibility);

    std::optional<PermissionType> selectedPermissionForHelp() const { return m_help; }
    void setSelectedPermissionForHelp(std::optional<PermissionType> type);
    QDialog* helpSheet() const { return m_sheet; }
    bool timerRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        PermissionType type;
        QLabel* status = nullptr;
        QPushButton* action = nullptr;
    };
    void addRow(QVBoxLayout* section, PermissionType type);
    QLabel* footer(const QString& text, const QColor& colour = QColor());
    void refresh();
    void requestAllAutomation();
    void runAction(PermissionType type);

    PermissionsManager& m_permissions;
    Clock& m_clock;
    ClockTimerId m_timer = 0;
    std::optional<PermissionType> m_help;
    QPointer<QDialog> m_sheet;
    QList<Row> m_rows;
    QLabel* m_resetLink = nullptr;
    QLabel* m_summaryLine = nullptr;
    QLabel* m_summarySymbol = nullptr;
};
