#pragma once
// The About window: product name and edition badge, version line, the test-channel notice,
// links to the maker's pages (rows of unset addresses are hidden), the update row, the entry
// to the issue report form, the open-source credits, the copyright and Close.

#include "AutoComplete/AppEdition.h"
#include "UI/Kit/BuildInfo.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class IssueSubmissionService;
class QLabel;
class QPushButton;
#include "UI/Help/OpenSourceCredits.h"
#include "UI/Help/ReportIssueView.h"

struct EditionLook {
    QString productName;
    QString displayName;
    QString badge;
    QColor badgeColour;
    bool showsTestNotice = false;
    static EditionLook of(AppEdition edition);
};

class AboutView : public QDialog {
    Q_OBJECT
public:
    /// The update service as the window sees it; the app wires it to its `UpdateManager`.
    /// Without `canCheck` (or while it says no) there is no updater: the row is disabled and
    /// says why, as the menu's "Check for Updates" does.
    struct Updates {
        std::function<bool()> canCheck;
        std::function<bool()> isChecking;
        std::function<QString()> lastCheckDescription;
        std::function<void()> checkForUpdates;
    };

    AboutView(IssueSubmissionService& issues, BuildInfo info, AppEdition edition, Updates updates, QWidget* parent = nullptr);

    /// Why this build cannot check for updates (the menu item gives the same reason).
    static QString updatesUnavailableReason();
    /// The update row's status while no updater exists.
    static QString updatesUnavailableStatus();

    /// "Version 0.1.0 (1) • Direct".
    static QString versionLine(const BuildInfo& info, AppEdition edition);

    QLabel* productLabel() const { return m_product; }
    QLabel* badgeLabel() const { return m_badge; }
    QLabel* versionLabel() const { return m_version; }
    QWidget* testNotice() const { return m_testNotice; }
    /// The link row titled `title` ("Website", "Support", ...), or null when hidden.
    QPushButton* linkButton(const QString& title) const;
    QPushButton* updateButton() const { return m_updateButton; }
    QLabel* updateStatus() const { return m_updateStatus; }
    QPushButton* reportButton() const { return m_reportButton; }
    ReportIssueView* reportSheet() const { return m_reportSheet; }
    LicensesWindow* licensesWindow() const { return m_licenses; }

    /// Refreshes the update row from the update service.
    void refreshUpdateRow();

private:
    QPushButton* addRow(const QString& symbol, const QString& title, const QString& trailing);

    IssueSubmissionService& m_issues;
    Updates m_updates;
    QLabel* m_product = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_version = nullptr;
    QWidget* m_testNotice = nullptr;
    QWidget* m_actions = nullptr;
    QList<QPushButton*> m_links;
    QPushButton* m_updateButton = nullptr;
    QLabel* m_updateStatus = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPointer<ReportIssueView> m_reportSheet;
    QPointer<LicensesWindow> m_licenses;
};
