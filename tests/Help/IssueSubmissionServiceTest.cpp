// The issue report client against a real loopback HTTP server, with the device token injected.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "Platform/SettingsStore.h"
#include "UI/Help/DeviceCheckService.h"
#include "UI/Help/IssueSubmissionService.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {


IssueSubmission sampleIssue()
{
    IssueSubmission issue;
    issue.title = QStringLiteral("Crash on start");
    issue.description = QStringLiteral("It stops.");
    issue.appVersion = QStringLiteral("0.1.0 (1)");
    issue.macOSVersion = QStringLiteral("12.0.0");
    return issue;
}

struct Fixture : ReportService {
    IssueSubmissionService::Result send(const IssueSubmission& issue = sampleIssue())
    {
        std::optional<IssueSubmissionService::Result> outcome;
        service.submit(issue, [&](IssueSubmissionService::Result result) { outcome = std::move(result); });
        EXPECT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(20)));
        return outcome.value_or(std::unexpected(IssueSubmissionError{}));
    }
};

}

TEST(IssueSubmissionService, PostsTheReportAsCompactJsonWithSevenMembersWhenOptionalsAreAbsent)
{
    Fixture f;
    f.server.answer(200, R"({"success":true,"issueNumber":42,"message":"Thanks"})");
    const auto result = f.send();
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(result->issueNumber, 42);
    EXPECT_EQ(result->message, "Thanks");

    ASSERT_EQ(f.server.requests().size(), 1);
    const auto& request = f.server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/mac-app/submit-issue");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.body.contains('\n'));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.keys().size(), 7);
    for (const QString& key : body.keys())
        EXPECT_TRUE(body.value(key).isString()) << key.toStdString();
    EXPECT_EQ(body.value("deviceToken").toString(), QString::fromLatin1(QByteArray("device-token").toBase64()));
    EXPECT_EQ(body.value("title").toString(), "Crash on start");
    EXPECT_EQ(body.value("channel").toString(), "direct");
    EXPECT_EQ(body.value("bundleId").toString(), "com.halcyra.app"); // the build's app id (QUORVEL_APP_ID)
    EXPECT_FALSE(body.contains("stepsToReproduce") || body.contains("errorLogs") || body.contains("userEmail"));
}

TEST(IssueSubmissionService, SendsOptionalMembersAsGivenEvenWhenEmpty)
{
    Fixture f;
    f.server.answer(200, R"({"success":true,"message":"ok"})");
    IssueSubmission issue = sampleIssue();
    issue.stepsToReproduce = QStringLiteral("   ");
    issue.errorLogs = QString();
    issue.userEmail = QStringLiteral("a@b.example");
    ASSERT_TRUE(f.send(issue).has_value());
    const QJsonObject body = QJsonDocument::fromJson(f.server.requests().first().body).object();
    EXPECT_EQ(body.keys().size(), 10);
    EXPECT_EQ(body.value("stepsToReproduce").toString(), "   ");
    EXPECT_EQ(body.value("errorLogs").toString(), "");
    EXPECT_EQ(body.value("userEmail").toString(), "a@b.example");
}

TEST(IssueSubmissionService, RepliesBecomeResultsOrErrors)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool ok;
        std::optional<qint64> issueNumber;
        QString text; ///< the message, or the error's description
    };
    const QList<Case> cases = {
        {"created with error", 201, R"({"error":"x"})", false, {}, "Server error (201): x"},
        {"html 500", 500, "<html><body>oops</body></html>", false, {}, "Server error (500): Unknown error"},
        {"404 without error member", 404, R"({"detail":"gone"})", false, {}, "Server error (404): Unknown error"},
        {"null issue number", 200, R"({"success":true,"issueNumber":null,"message":"m"})", true, {}, "m"},
        {"issue number 42", 200, R"({"success":true,"issueNumber":42,"message":"m","extra":1})", true, 42, "m"},
        {"refused", 200, R"({"success":false,"message":"Title too short"})", false, {}, "Server error (200): Title too short"},
        {"no message", 200, R"({"success":true})", false, {}, "The server's reply could not be read: \"message\" is missing or not a string"},
        {"no success", 200, R"({"message":"m"})", false, {}, "The server's reply could not be read: \"success\" is missing or not a boolean"},
        {"success as string", 200, R"({"success":"true","message":"m"})", false, {}, "The server's reply could not be read: \"success\" is missing or not a boolean"},
        {"fractional number", 200, R"({"success":true,"issueNumber":4.5,"message":"m"})", false, {}, "The server's reply could not be read: \"issueNumber\" is not an integer"},
        {"not json", 200, "Thanks!", false, {}, "The server's reply could not be read: not a JSON object"},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.server.answer(c.status, c.body);
        const auto result = f.send();
        ASSERT_EQ(result.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(result->issueNumber, c.issueNumber);
            EXPECT_EQ(result->message, c.text);
        } else {
            EXPECT_EQ(result.error().description(), c.text);
        }
    }
    EXPECT_EQ(f.server.requests().size(), cases.size());
    EXPECT_EQ(f.attestation.requests, cases.size()); // a fresh token for every report
}

TEST(IssueSubmissionService, NothingIsSentWithoutATokenOrWithARefusedAddress)
{
    struct Case {
        const char* name;
        std::optional<QString> base; ///< none: the loopback server
        bool supported;
        std::optional<QByteArray> token;
        std::optional<QString> error;
        QString description;
        bool asksForToken;
    };
    const QList<Case> cases = {
        {"unsupported", {}, false, QByteArray("t"), {}, "Device verification failed: Device verification is not available on Linux", false},
        {"platform error wins over bytes", {}, true, QByteArray("t"), QString("busy"), "Device verification failed: Failed to generate device token: busy", true},
        {"no token data", {}, true, {}, {}, "Device verification failed: No token data received from the device verification service", true},
        {"empty base", QString(""), true, QByteArray("t"), {}, "Issue reports are not set up: this build has no address to send reports to", false},
        {"unparsable base", QString("http://exa mple:99999"), true, QByteArray("t"), {}, "Issue reports are not set up: the report address is not a valid web address", false},
        {"http to another host", QString("http://example.com"), true, QByteArray("t"), {}, "Issue reports are not set up: the report address must use HTTPS", false},
        {"ftp", QString("ftp://127.0.0.1"), true, QByteArray("t"), {}, "Issue reports are not set up: the report address must use HTTPS", false},
        {"credentials in address", QString("https://user:pw@example.com"), true, QByteArray("t"), {}, "Issue reports are not set up: the report address must be a plain web address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.base)
            f.settings.setString(QStringLiteral("issueReportBaseURL"), *c.base);
        f.attestation.supported = c.supported;
        f.attestation.token = c.token;
        f.attestation.error = c.error;
        const auto result = f.send();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().description(), c.description);
        EXPECT_EQ(f.attestation.requests, c.asksForToken ? 1 : 0);
        TestSupport::pump(std::chrono::milliseconds(50));
        EXPECT_TRUE(f.server.requests().isEmpty());
    }
}

TEST(IssueSubmissionService, TheLinuxPlatformNeverProducesAToken)
{
    SettingsStore settings;
    settings.setString(QStringLiteral("issueReportBaseURL"), QStringLiteral("https://example.com"));
    IssueSubmissionService service(settings, LinuxDeviceAttestation::shared());
    std::optional<IssueSubmissionService::Result> outcome;
    service.submit(sampleIssue(), [&](IssueSubmissionService::Result r) { outcome = r; });
    ASSERT_TRUE(outcome.has_value()); // fails at once, before any network use
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind, IssueSubmissionError::Case::deviceCheckFailed);
}

TEST(IssueSubmissionService, ASilentServerEndsInATimeoutError)
{
    Fixture f;
    f.server.setSilent(true);
    f.service.setTimeout(std::chrono::milliseconds(300));
    const auto result = f.send();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, IssueSubmissionError::Case::transport);
    EXPECT_EQ(result.error().description(), "The request timed out");
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(IssueSubmissionService, EndpointsAndVersions)
{
    EXPECT_EQ(IssueSubmissionService::endpoint("https://reports.example.com/")->toString(), "https://reports.example.com/api/mac-app/submit-issue");
    EXPECT_EQ(IssueSubmissionService::endpoint("http://localhost:8080")->toString(), "http://localhost:8080/api/mac-app/submit-issue");
    EXPECT_EQ(IssueSubmissionService::endpoint("http://[::1]:81")->toString(), "http://[::1]:81/api/mac-app/submit-issue");

    EXPECT_EQ(IssueSubmissionService::versionFromOsRelease("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12.0.0");
    EXPECT_EQ(IssueSubmissionService::versionFromOsRelease("VERSION_ID=22.04\n"), "22.4.0");
    EXPECT_EQ(IssueSubmissionService::versionFromOsRelease("VERSION_ID=\"1.2.3.4\""), "1.2.3");
    // What the form shows is the system's own name, not a made-up version number.
    const std::pair<const char*, const char*> names[] = {
        {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Fedora\n", "Fedora"},
        {"VERSION_ID=12\n", "Linux"},
        {"", "Linux"},
    };
    for (const auto& [text, name] : names)
        EXPECT_EQ(IssueSubmissionService::systemNameFromOsRelease(text), name) << text;
    EXPECT_EQ(IssueSubmissionService::versionFromOsRelease("ID=arch\n"), "0.0.0");
    EXPECT_TRUE(IssueSubmissionService::currentAppVersion().endsWith(")"));
    EXPECT_EQ(IssueSubmissionService::currentMacOSVersion().count('.'), 2);
}
