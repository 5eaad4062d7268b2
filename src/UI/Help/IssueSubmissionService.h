#pragma once
// Sends one issue report to the maker's web service: a fresh device token, then one JSON POST
// to "<issueReportBaseURL>/api/mac-app/submit-issue". The base address is the setting
// "issueReportBaseURL" (empty by default): an empty, unparsable or non-HTTPS address (plain
// HTTP only to this machine) fails before any token is asked for or any request is made.
// A 200 reply whose `success` is false is a refusal and ends as `serverError`, so the form
// keeps the report. Never retries; stores and logs nothing of the report.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class DeviceAttestation;
class QNetworkAccessManager;
class SettingsStore;

struct IssueSubmission {
    QString title;
    QString description;
    std::optional<QString> stepsToReproduce;
    QString appVersion;
    QString macOSVersion; ///< the operating system's version (the server's member name)
    std::optional<QString> errorLogs;
    std::optional<QString> userEmail;
};

struct IssueSubmissionResult {
    bool success = true;
    std::optional<qint64> issueNumber;
    QString message;
};

struct IssueSubmissionError {
    enum class Case {
        notConfigured,     ///< the base address is empty, unparsable or not allowed
        deviceCheckFailed, ///< `detail`: the token error's description
        serverError,       ///< `statusCode`, `detail`: the server's message
        invalidResponse,
        undecodableReply,  ///< a 200 reply that is not the expected JSON; `detail` says what is wrong
        transport,         ///< `detail`: the network layer's description
    };
    Case kind = Case::invalidResponse;
    int statusCode = 0;
    QString detail;
    QString description() const;
};

class IssueSubmissionService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/api/mac-app/submit-issue";

    using Result = std::expected<IssueSubmissionResult, IssueSubmissionError>;
    using Completion = std::function<void(Result)>;

    IssueSubmissionService(SettingsStore& settings, DeviceAttestation& attestation, QObject* parent = nullptr);
    /// The app's service: the app's settings and this platform's device attestation.
    static IssueSubmissionService& shared();

    /// 60 seconds unless changed (tests use a short one for a server that never answers).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    /// Sends `issue`; `done` runs once, on this object's thread.
    void submit(const IssueSubmission& issue, Completion done);
    /// Why a report cannot be sent from here at all (no report address, or no device proof on
    /// this platform), known before anything is typed; none when sending can be tried.
    std::optional<IssueSubmissionError> sendingProblem() const;

    /// The report being written, kept while the app runs (never stored or logged), so closing
    /// the form does not lose it; a report that was sent clears it.
    struct Draft {
        QString title, description, stepsToReproduce, userEmail;
        bool operator==(const Draft&) const = default;
    };
    const Draft& draft() const { return m_draft; }
    void setDraft(const Draft& draft) { m_draft = draft; }

    /// The endpoint for a base address, or `notConfigured` saying why it is refused.
    static std::expected<QUrl, IssueSubmissionError> endpoint(const QString& baseURL);
    /// The compact JSON body; absent optionals are left out.
    static QByteArray payload(const IssueSubmission& issue, const QString& token, const QString& channel, const QString& bundleId);
    /// Turns a reply into a result or an error.
    static Result decodeReply(int statusCode, const QByteArray& body);

    /// "2.3.1 (87)": the build's version and build number.
    static QString currentAppVersion();
    /// The system's version as three numbers ("12.0.0"), from /etc/os-release.
    static QString currentMacOSVersion();
    /// Three numbers from os-release text's VERSION_ID ("12" -> "12.0.0"); "0.0.0" when absent.
    static QString versionFromOsRelease(const QString& osReleaseText);
    /// The system's name as the user knows it ("Debian GNU/Linux 12 (bookworm)"), from the
    /// os-release text's PRETTY_NAME; "Linux" when it has none.
    static QString systemNameFromOsRelease(const QString& osReleaseText);
    static QString currentSystemName();

private:
    void post(const QUrl& url, const QByteArray& body, Completion done);

    SettingsStore& m_settings;
    DeviceAttestation& m_attestation;
    QNetworkAccessManager* m_network;
    std::chrono::milliseconds m_timeout{60000};
    Draft m_draft;
};
