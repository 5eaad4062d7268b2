#pragma once
// The issue report sheet: title and description (required), optional steps and e-mail, the
// two "Included Information" toggles, and the result alert. A failed submission keeps every
// field; only a success closes the sheet when its alert is confirmed. Where reports cannot be
// sent from this computer the sheet says so as it opens and offers to copy the report instead;
// what is typed stays in the service's draft while the app runs, so closing the sheet loses
// nothing.

#include "Base/DebugConsole.h"
#include "UI/Help/IssueSubmissionService.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class StyledButton;

namespace ReportIssueForm {
struct Fields {
    QString title;
    QString description;
    QString stepsToReproduce;
    QString userEmail;
    bool includeSystemInfo = true;
    bool includeLogs = true;
};
struct SubmitResult {
    bool success = false;
    std::optional<qint64> issueNumber;
    QString message;
};

bool isFormValid(const Fields& fields);
/// The report for `fields`; `errorLogs` is attached only when the logs toggle is on.
IssueSubmission buildSubmission(const Fields& fields, const QString& appVersion, const QString& osVersion, const QString& errorLogs);
QString alertMessage(const std::optional<SubmitResult>& result);
/// The report as plain text, for pasting elsewhere: what `buildSubmission` would send.
QString reportText(const IssueSubmission& issue);
/// The last `limit` warnings and errors, oldest first, one per line, with the home folder as "~".
QString recentErrorLogs(const QList<DebugConsole::LogEntry>& entries, const QString& homeFolder, int limit = 50);
}

class ReportIssueView : public QDialog {
    Q_OBJECT
public:
    explicit ReportIssueView(IssueSubmissionService& service, QWidget* parent = nullptr);

    ReportIssueForm::Fields fields() const;
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<ReportIssueForm::SubmitResult>& submitResult() const { return m_submitResult; }
    /// The result alert while it is shown.
    QMessageBox* resultAlert() const { return m_alert; }

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPlainTextEdit* stepsField() const { return m_steps; }
    QLineEdit* emailField() const { return m_email; }
    QCheckBox* systemInfoToggle() const { return m_systemInfo; }
    QCheckBox* logsToggle() const { return m_logs; }
    StyledButton* submitButton() const { return m_submit; }
    StyledButton* copyButton() const { return m_copy; }
    /// Why this computer cannot send the report (shown at the top), empty when it can.
    QLabel* sendingNotice() const { return m_notice; }

    /// Puts the report as text on the clipboard.
    void copyReport();

    void submitIssue();

private:
    void updateSubmitButton();
    void showResult(ReportIssueForm::SubmitResult result);
    IssueSubmission currentSubmission() const;
    void keepDraft();

    IssueSubmissionService& m_service;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_steps = nullptr;
    QLineEdit* m_email = nullptr;
    QCheckBox* m_systemInfo = nullptr;
    QCheckBox* m_logs = nullptr;
    StyledButton* m_submit = nullptr;
    StyledButton* m_copy = nullptr;
    QLabel* m_notice = nullptr;
    std::optional<IssueSubmissionError> m_sendingProblem;
    bool m_isSubmitting = false;
    std::optional<ReportIssueForm::SubmitResult> m_submitResult;
    QPointer<QMessageBox> m_alert;
};
