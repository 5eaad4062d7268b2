// The issue report sheet, driven with QTest against the loopback report server.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "Base/Theme.h"
#include "UI/Help/ReportIssueView.h"
#include "UI/Kit/SettingsTable.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace ReportIssueForm;

TEST(ReportIssueForm, ValidityTrimmingAndOptionalFields)
{
    struct Case {
        const char* name;
        Fields fields;
        bool valid;
    };
    const QList<Case> cases = {
        {"blank title", {" \n\t", "desc"}, false},
        {"blank description", {"t", "  \n"}, false},
        {"both set", {"t", "d"}, true},
        {"optional fields play no part", {"t", "d", "", "", false, false}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFormValid(c.fields), c.valid) << c.name;

    Fields fields{"  three short words \n", "\n what happened  ", "   ", "", false, true};
    IssueSubmission issue = buildSubmission(fields, "0.1.0 (1)", "12.0.0", "log line");
    EXPECT_EQ(issue.title, "three short words");
    EXPECT_EQ(issue.description, "what happened");
    EXPECT_EQ(issue.stepsToReproduce, std::optional<QString>("   ")); // blanks are sent as typed
    EXPECT_EQ(issue.userEmail, std::nullopt);
    EXPECT_EQ(issue.appVersion, "Not provided");
    EXPECT_EQ(issue.macOSVersion, "Not provided");
    EXPECT_EQ(issue.errorLogs, std::optional<QString>("log line"));

    fields = {"t", "d", "", "me@example.com", true, false};
    issue = buildSubmission(fields, "0.1.0 (1)", "12.0.0", "log line");
    EXPECT_EQ(issue.stepsToReproduce, std::nullopt);
    EXPECT_EQ(issue.userEmail, std::optional<QString>("me@example.com"));
    EXPECT_EQ(issue.appVersion, "0.1.0 (1)");
    EXPECT_EQ(issue.macOSVersion, "12.0.0");
    EXPECT_EQ(issue.errorLogs, std::nullopt); // the logs toggle is off
}

TEST(ReportIssueForm, AlertMessages)
{
    EXPECT_EQ(alertMessage(std::nullopt), "");
    EXPECT_EQ(alertMessage(SubmitResult{true, 42, "Thanks"}), "Thanks\n\nIssue #42");
    EXPECT_EQ(alertMessage(SubmitResult{true, std::nullopt, "Thanks"}), "Thanks");
    EXPECT_EQ(alertMessage(SubmitResult{false, std::nullopt, "Server error (500): Unknown error"}), "Server error (500): Unknown error");
}

TEST(ReportIssueForm, RecentErrorLogsKeepTheLastWarningsAndErrorsWithTheHomeFolderHidden)
{
    QList<DebugConsole::LogEntry> entries;
    const QDateTime when = QDateTime::currentDateTime();
    for (int i = 0; i < 60; ++i)
        entries << DebugConsole::LogEntry{QUuid::createUuid(), when, DebugConsole::LogLevel::error, "Models", QString("failed %1 in /home/ann/models").arg(i)};
    entries << DebugConsole::LogEntry{QUuid::createUuid(), when, DebugConsole::LogLevel::info, "Models", "loaded"};
    entries << DebugConsole::LogEntry{QUuid::createUuid(), when, DebugConsole::LogLevel::warning, "Audio", "slow"};
    const QStringList lines = recentErrorLogs(entries, "/home/ann").split('\n');
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.first().endsWith("[Models] failed 11 in ~/models")) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().endsWith("[Audio] slow"));
    EXPECT_FALSE(lines.join('\n').contains("loaded"));
    EXPECT_EQ(recentErrorLogs({}, "/home/ann"), "");
}

namespace {

void fill(ReportIssueView& view, const QString& title, const QString& description)
{
    view.titleField()->clear();
    QTest::keyClicks(view.titleField(), title);
    view.descriptionField()->setPlainText(description);
}

QMessageBox* waitForAlert(ReportIssueView& view)
{
    TestSupport::waitFor([&] { return view.resultAlert() && view.resultAlert()->isVisible(); }, std::chrono::seconds(20));
    return view.resultAlert();
}

}

TEST(ReportIssueView, BlankTitleDisablesSubmitAndAFailureKeepsEveryField)
{
    ReportService reports;
    reports.server.answer(500, "<html>down</html>", "text/html");
    ReportIssueView view(reports.service);
    view.show();
    EXPECT_FALSE(view.submitButton()->isEnabled());
    fill(view, "   ", "Something broke");
    EXPECT_FALSE(view.submitButton()->isEnabled());
    fill(view, "  Crash  ", "Something broke");
    QTest::keyClicks(view.stepsField(), "1. open");
    QTest::keyClicks(view.emailField(), "me@example.com");
    view.logsToggle()->setChecked(false);
    ASSERT_TRUE(view.submitButton()->isEnabled());

    QSignalSpy closed(&view, &QDialog::finished);
    QTest::mouseClick(view.submitButton(), Qt::LeftButton);
    EXPECT_TRUE(view.isSubmitting());
    EXPECT_FALSE(view.submitButton()->isEnabled()); // a second press does nothing
    EXPECT_EQ(view.submitButton()->text(), "Submitting...");

    QMessageBox* alert = waitForAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Server error (500): Unknown error");
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    TestSupport::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(view.titleField()->text(), "  Crash  ");
    EXPECT_EQ(view.descriptionField()->toPlainText(), "Something broke");
    EXPECT_EQ(view.stepsField()->toPlainText(), "1. open");
    EXPECT_EQ(view.emailField()->text(), "me@example.com");
    EXPECT_FALSE(view.logsToggle()->isChecked());
    EXPECT_TRUE(view.submitButton()->isEnabled());

    ASSERT_EQ(reports.server.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(reports.server.requests().first().body).object();
    EXPECT_EQ(body.value("title").toString(), "Crash");
    EXPECT_EQ(body.value("stepsToReproduce").toString(), "1. open");
    EXPECT_FALSE(body.contains("errorLogs"));
}

TEST(ReportIssueView, ASuccessShowsTheIssueNumberAndOkCloses)
{
    ReportService reports;
    reports.server.answer(200, R"({"success":true,"issueNumber":42,"message":"Thanks"})");
    ReportIssueView view(reports.service);
    view.show();
    fill(view, "Crash", "It stops");
    view.systemInfoToggle()->setChecked(false);
    QSignalSpy closed(&view, &QDialog::finished);
    QTest::mouseClick(view.submitButton(), Qt::LeftButton);
    QMessageBox* alert = waitForAlert(view);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Issue Submitted");
    EXPECT_EQ(alert->text(), "Thanks\n\nIssue #42");
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(reports.service.draft(), IssueSubmissionService::Draft{}); // sent: the next report starts empty
    const QJsonObject body = QJsonDocument::fromJson(reports.server.requests().first().body).object();
    EXPECT_EQ(body.value("appVersion").toString(), "Not provided");
    EXPECT_EQ(body.value("macOSVersion").toString(), "Not provided");
}

TEST(ReportIssueView, ARefusedReportAndASilentServerKeepTheForm)
{
    struct Case {
        const char* name;
        bool silent;
        QByteArray reply;
        QString alert;
    };
    const QList<Case> cases = {
        {"refused", false, R"({"success":false,"message":"Duplicate"})", "Server error (200): Duplicate"},
        {"silent", true, {}, "The request timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportService reports;
        reports.server.setSilent(c.silent);
        reports.server.answer(200, c.reply);
        reports.service.setTimeout(std::chrono::milliseconds(300));
        ReportIssueView view(reports.service);
        view.show();
        fill(view, "Crash", "It stops");
        QTest::mouseClick(view.submitButton(), Qt::LeftButton);
        QMessageBox* alert = waitForAlert(view);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), c.alert);
        alert->button(QMessageBox::Ok)->click();
        TestSupport::pump(std::chrono::milliseconds(20));
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(view.titleField()->text(), "Crash");
        EXPECT_EQ(view.descriptionField()->toPlainText(), "It stops");
    }
}

TEST(ReportIssueView, WhereReportsCannotBeSentItSaysSoAtOnceKeepsTheTextAndCopiesIt)
{
    struct Case {
        const char* name;
        bool address;
        bool deviceProof;
        const char* why;
    };
    const Case cases[] = {
        {"no report address", false, true, "Issue reports are not set up: this build has no address to send reports to"},
        {"no device proof", true, false, "Device verification failed: Device verification is not available on Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportService reports;
        if (!c.address)
            reports.settings.remove(Settings::issueReportBaseURL);
        reports.attestation.supported = c.deviceProof;
        {
            ReportIssueView view(reports.service);
            view.show();
            // Said before anything is typed, and Submit says why it cannot be pressed.
            ASSERT_TRUE(view.sendingNotice()->isVisible());
            EXPECT_TRUE(view.sendingNotice()->text().contains(QString::fromUtf8(c.why))) << view.sendingNotice()->text().toStdString();
            EXPECT_FALSE(view.submitButton()->isEnabled());
            EXPECT_EQ(view.submitButton()->toolTip(), QString::fromUtf8(c.why));
            ASSERT_TRUE(view.copyButton()->isVisible());
            EXPECT_FALSE(view.copyButton()->isEnabled());
            EXPECT_FALSE(view.copyButton()->toolTip().isEmpty());

            fill(view, "Crash", "It stops");
            QTest::keyClicks(view.stepsField(), "1. open");
            EXPECT_FALSE(view.submitButton()->isEnabled());
            ASSERT_TRUE(view.copyButton()->isEnabled());
            QTest::mouseClick(view.copyButton(), Qt::LeftButton);
            const QString copied = QGuiApplication::clipboard()->text();
            EXPECT_TRUE(copied.startsWith("Crash\n\nDescription:\nIt stops\n\nSteps to Reproduce:\n1. open\n")) << copied.toStdString();
            EXPECT_TRUE(copied.contains("App version: ")) << copied.toStdString();
            view.reject();
        }
        // Closing the form loses nothing: it opens again with the text.
        ReportIssueView again(reports.service);
        EXPECT_EQ(again.titleField()->text(), "Crash");
        EXPECT_EQ(again.descriptionField()->toPlainText(), "It stops");
        EXPECT_EQ(again.stepsField()->toPlainText(), "1. open");
        EXPECT_EQ(reports.server.requests().size(), 0);
        EXPECT_EQ(reports.attestation.requests, 0);
    }
}
