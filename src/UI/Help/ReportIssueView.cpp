#include "UI/Help/ReportIssueView.h"

#include "Base/Theme.h"
#include "UI/Help/HelpWidgets.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ReportIssueForm {

bool isFormValid(const Fields& fields)
{
    return !fields.title.trimmed().isEmpty() && !fields.description.trimmed().isEmpty();
}

IssueSubmission buildSubmission(const Fields& fields, const QString& appVersion, const QString& osVersion, const QString& errorLogs)
{
    IssueSubmission issue;
    issue.title = fields.title.trimmed();
    issue.description = fields.description.trimmed();
    if (!fields.stepsToReproduce.isEmpty())
        issue.stepsToReproduce = fields.stepsToReproduce;
    const QString notProvided = QStringLiteral("Not provided");
    issue.appVersion = fields.includeSystemInfo ? appVersion : notProvided;
    issue.macOSVersion = fields.includeSystemInfo ? osVersion : notProvided;
    if (fields.includeLogs && !errorLogs.isEmpty())
        issue.errorLogs = errorLogs;
    if (!fields.userEmail.isEmpty())
        issue.userEmail = fields.userEmail;
    return issue;
}

QString alertMessage(const std::optional<SubmitResult>& result)
{
    if (!result)
        return {};
    if (result->success && result->issueNumber)
        return result->message + QStringLiteral("\n\nIssue #") + QString::number(*result->issueNumber);
    return result->message;
}

QString reportText(const IssueSubmission& issue)
{
    QStringList parts;
    parts << issue.title << QString() << QStringLiteral("Description:") << issue.description;
    if (issue.stepsToReproduce)
        parts << QString() << QStringLiteral("Steps to Reproduce:") << *issue.stepsToReproduce;
    parts << QString() << QStringLiteral("App version: ") + issue.appVersion << QStringLiteral("Linux: ") + issue.macOSVersion;
    if (issue.userEmail)
        parts << QStringLiteral("Contact: ") + *issue.userEmail;
    if (issue.errorLogs)
        parts << QString() << QStringLiteral("Recent Error Logs:") << *issue.errorLogs;
    return parts.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString recentErrorLogs(const QList<DebugConsole::LogEntry>& entries, const QString& homeFolder, int limit)
{
    QStringList lines;
    for (auto it = entries.crbegin(); it != entries.crend() && lines.size() < limit; ++it) {
        if (it->level != DebugConsole::LogLevel::warning && it->level != DebugConsole::LogLevel::error)
            continue;
        QString message = it->message;
        if (homeFolder.size() > 1)
            message.replace(homeFolder, QStringLiteral("~"));
        lines.prepend(QStringLiteral("%1 %2 [%3] %4").arg(DebugConsole::formatTime(it->timestamp), DebugConsole::rawValue(it->level), it->category, message));
    }
    return lines.join(QLatin1Char('\n'));
}

}

namespace {

QWidget* formField(const QString& title, bool required, QWidget* content, QWidget* hint = nullptr)
{
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* name = HelpWidgets::label(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
    name->setWordWrap(false);
    row->addWidget(name);
    if (required)
        row->addWidget(HelpWidgets::label(QStringLiteral("*"), Theme::font(15, QFont::DemiBold), Theme::themeError()));
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(content);
    if (hint)
        column->addWidget(hint);
    return field;
}

QPlainTextEdit* editor(int minimumHeight)
{
    auto* edit = new QPlainTextEdit;
    edit->setFont(Theme::font(14, QFont::Normal));
    edit->setMinimumHeight(minimumHeight);
    edit->setTabChangesFocus(true);
    return edit;
}

QWidget* toggleRow(QCheckBox* toggle, const QString& name, const QString& detail)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(HelpWidgets::label(name, Theme::font(14, QFont::Normal), Theme::themeTextPrimary()));
    column->addWidget(HelpWidgets::label(detail, Theme::font(11, QFont::Normal), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)));
    layout->addLayout(column, 1);
    toggle->setAccessibleName(name);
    layout->addWidget(toggle);
    return row;
}

}

ReportIssueView::ReportIssueView(IssueSubmissionService& service, QWidget* parent) : QDialog(parent), m_service(service)
{
    setWindowTitle(QStringLiteral("Report an Issue"));
    setFixedSize(500, 600);
    HelpWidgets::useThemeBackground(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* close = nullptr;
    layout->addWidget(HelpWidgets::sheetHeader(QStringLiteral("💬"), QStringLiteral("Report an Issue"), QStringLiteral("Help us improve Quorvel"), &close));
    connect(static_cast<QPushButton*>(close), &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(HelpWidgets::divider());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    // Said before anything is typed: this computer cannot send a report, and what to do instead.
    m_sendingProblem = m_service.sendingProblem();
    m_notice = HelpWidgets::label(m_sendingProblem ? QStringLiteral("Reports can't be sent from this computer. %1. What you type stays here "
                                                                    "while Quorvel runs: use Copy Report to send it another way.")
                                                         .arg(m_sendingProblem->description())
                                                   : QString(),
                                  Theme::font(12, QFont::Medium), Theme::themeWarning());
    m_notice->setObjectName(QStringLiteral("sendingNotice"));
    m_notice->setVisible(m_sendingProblem.has_value());
    column->addWidget(m_notice);

    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("Brief summary of the issue"));
    m_title->setAccessibleName(QStringLiteral("Issue Title"));
    column->addWidget(formField(QStringLiteral("Issue Title"), true, m_title));
    m_description = editor(100);
    m_description->setAccessibleName(QStringLiteral("Description"));
    column->addWidget(formField(QStringLiteral("Description"), true, m_description));
    m_steps = editor(80);
    m_steps->setAccessibleName(QStringLiteral("Steps to Reproduce"));
    column->addWidget(formField(QStringLiteral("Steps to Reproduce"), false, m_steps));
    m_email = new QLineEdit;
    m_email->setPlaceholderText(QStringLiteral("you@example.com"));
    m_email->setAccessibleName(QStringLiteral("Your Email (optional)"));
    column->addWidget(formField(QStringLiteral("Your Email (optional)"), false, m_email,
                                HelpWidgets::label(QStringLiteral("We'll only use this to follow up on your issue"), Theme::font(11, QFont::Normal),
                                                   HelpWidgets::faded(Theme::themeTextSecondary(), 0.6))));
    column->addWidget(HelpWidgets::divider());

    column->addWidget(HelpWidgets::label(QStringLiteral("Included Information"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
    m_systemInfo = new QCheckBox;
    m_systemInfo->setChecked(true);
    column->addWidget(toggleRow(m_systemInfo, QStringLiteral("System Information"),
                                QStringLiteral("App version: %1 • %2").arg(IssueSubmissionService::currentAppVersion(), IssueSubmissionService::currentSystemName())));
    m_logs = new QCheckBox;
    m_logs->setChecked(true);
    column->addWidget(toggleRow(m_logs, QStringLiteral("Recent Error Logs"),
                                QStringLiteral("Helps us diagnose technical issues (the last 50 warnings and errors of the Debug Console)")));
    column->addStretch(1);
    QScrollArea* scroll = HelpWidgets::scrollArea(body);
    layout->addWidget(scroll, 1);
    layout->addWidget(HelpWidgets::divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 24, 24, 24);
    auto* cancel = new StyledButton(QStringLiteral("Cancel"), ArcButtonStyle{ArcButtonStyle::Variant::secondary});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    footer->addStretch(1);
    m_copy = new StyledButton(QStringLiteral("Copy Report"), ArcButtonStyle{ArcButtonStyle::Variant::secondary});
    m_copy->setVisible(m_sendingProblem.has_value());
    connect(m_copy, &QPushButton::clicked, this, &ReportIssueView::copyReport);
    footer->addWidget(m_copy);
    m_submit = new StyledButton(QStringLiteral("Submit Issue"), ArcButtonStyle{ArcButtonStyle::Variant::primary});
    connect(m_submit, &QPushButton::clicked, this, &ReportIssueView::submitIssue);
    footer->addWidget(m_submit);
    layout->addLayout(footer);

    // The draft of an earlier opening comes back.
    const IssueSubmissionService::Draft& draft = m_service.draft();
    m_title->setText(draft.title);
    m_description->setPlainText(draft.description);
    m_steps->setPlainText(draft.stepsToReproduce);
    m_email->setText(draft.userEmail);
    for (QLineEdit* field : {m_title, m_email})
        connect(field, &QLineEdit::textChanged, this, [this] {
            keepDraft();
            updateSubmitButton();
        });
    for (QPlainTextEdit* field : {m_description, m_steps})
        connect(field, &QPlainTextEdit::textChanged, this, [this] {
            keepDraft();
            updateSubmitButton();
        });
    updateSubmitButton();
}

void ReportIssueView::keepDraft()
{
    m_service.setDraft({m_title->text(), m_description->toPlainText(), m_steps->toPlainText(), m_email->text()});
}

IssueSubmission ReportIssueView::currentSubmission() const
{
    const QString logs = fields().includeLogs ? ReportIssueForm::recentErrorLogs(DebugConsole::shared().logs(), QDir::homePath()) : QString();
    return ReportIssueForm::buildSubmission(fields(), IssueSubmissionService::currentAppVersion(), IssueSubmissionService::currentMacOSVersion(), logs);
}

void ReportIssueView::copyReport()
{
    if (!ReportIssueForm::isFormValid(fields()))
        return;
    QGuiApplication::clipboard()->setText(ReportIssueForm::reportText(currentSubmission()));
    m_copy->setText(QStringLiteral("Copied"));
    QTimer::singleShot(2000, m_copy, [copy = m_copy] { copy->setText(QStringLiteral("Copy Report")); });
}

ReportIssueForm::Fields ReportIssueView::fields() const
{
    return {m_title->text(), m_description->toPlainText(), m_steps->toPlainText(), m_email->text(), m_systemInfo->isChecked(), m_logs->isChecked()};
}

void ReportIssueView::updateSubmitButton()
{
    const bool valid = ReportIssueForm::isFormValid(fields());
    const QString needsText = QStringLiteral("Enter a title and a description first.");
    m_submit->setEnabled(!m_isSubmitting && valid && !m_sendingProblem);
    m_submit->setText(m_isSubmitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit Issue"));
    m_submit->setToolTip(m_sendingProblem ? m_sendingProblem->description()
                         : m_isSubmitting ? QStringLiteral("The report is being sent.")
                         : !valid         ? needsText
                                          : QString());
    m_copy->setEnabled(valid);
    m_copy->setToolTip(valid ? QStringLiteral("Copies the report as text") : needsText);
}

void ReportIssueView::submitIssue()
{
    if (m_isSubmitting || !ReportIssueForm::isFormValid(fields()) || m_sendingProblem)
        return;
    m_isSubmitting = true;
    updateSubmitButton();
    const IssueSubmission issue = currentSubmission();
    DebugConsole::shared().log(QStringLiteral("Sending an issue report (%1 characters of description)").arg(issue.description.size()), DebugConsole::LogLevel::info, QStringLiteral("Issues"));
    QPointer<ReportIssueView> self(this);
    m_service.submit(issue, [self](IssueSubmissionService::Result result) {
        if (!self)
            return; // the sheet was closed meanwhile: nothing to show
        if (result)
            self->showResult({true, result->issueNumber, result->message});
        else
            self->showResult({false, {}, result.error().description()});
    });
}

void ReportIssueView::showResult(ReportIssueForm::SubmitResult result)
{
    m_isSubmitting = false;
    m_submitResult = result;
    updateSubmitButton();
    const bool success = result.success;
    m_alert = new QMessageBox(success ? QMessageBox::Information : QMessageBox::Warning,
                              success ? QStringLiteral("Issue Submitted") : QStringLiteral("Issue Not Submitted"),
                              ReportIssueForm::alertMessage(m_submitResult), QMessageBox::Ok, this);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    if (success)
        m_service.setDraft({}); // sent: the next report starts empty
    else
        m_copy->show(); // it can still go another way
    connect(m_alert, &QMessageBox::finished, this, [this, success] {
        if (success)
            accept();
    });
    m_alert->open();
}

#include "moc_ReportIssueView.cpp"
