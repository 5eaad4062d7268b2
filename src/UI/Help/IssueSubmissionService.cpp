#include "UI/Help/IssueSubmissionService.h"
#include "UI/Kit/SettingsTable.h"

#include "AutoComplete/AppEdition.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/Help/DeviceCheckService.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>


QString IssueSubmissionError::description() const
{
    switch (kind) {
    case Case::notConfigured: return QStringLiteral("Issue reports are not set up: ") + detail;
    case Case::deviceCheckFailed: return QStringLiteral("Device verification failed: ") + detail;
    case Case::serverError: return QStringLiteral("Server error (%1): %2").arg(statusCode).arg(detail);
    case Case::invalidResponse: return QStringLiteral("Invalid response from server");
    case Case::undecodableReply: return QStringLiteral("The server's reply could not be read: ") + detail;
    case Case::transport: return detail;
    }
    return {};
}

IssueSubmissionService::IssueSubmissionService(SettingsStore& settings, DeviceAttestation& attestation, QObject* parent)
    : QObject(parent), m_settings(settings), m_attestation(attestation), m_network(new QNetworkAccessManager(this))
{
}

IssueSubmissionService& IssueSubmissionService::shared()
{
    return SharedRegistry::get<IssueSubmissionService>(
        [] { return std::make_unique<IssueSubmissionService>(SettingsStore::shared(), LinuxDeviceAttestation::shared()); });
}

std::expected<QUrl, IssueSubmissionError> IssueSubmissionService::endpoint(const QString& baseURL)
{
    const auto refuse = [](const QString& why) {
        return std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::notConfigured, 0, why});
    };
    const QString base = baseURL.trimmed();
    if (base.isEmpty())
        return refuse(QStringLiteral("this build has no address to send reports to"));
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        return refuse(QStringLiteral("the report address is not a valid web address"));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("the report address must be a plain web address"));
    const QString scheme = url.scheme().toLower();
    const QHostAddress host(url.host());
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host.isLoopback();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback))
        return refuse(QStringLiteral("the report address must use HTTPS"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1String(kPath));
    return url;
}

QByteArray IssueSubmissionService::payload(const IssueSubmission& issue, const QString& token, const QString& channel, const QString& bundleId)
{
    QJsonObject object;
    object.insert(QStringLiteral("deviceToken"), token);
    object.insert(QStringLiteral("title"), issue.title);
    object.insert(QStringLiteral("description"), issue.description);
    if (issue.stepsToReproduce)
        object.insert(QStringLiteral("stepsToReproduce"), *issue.stepsToReproduce);
    object.insert(QStringLiteral("appVersion"), issue.appVersion);
    object.insert(QStringLiteral("macOSVersion"), issue.macOSVersion);
    if (issue.errorLogs)
        object.insert(QStringLiteral("errorLogs"), *issue.errorLogs);
    if (issue.userEmail)
        object.insert(QStringLiteral("userEmail"), *issue.userEmail);
    object.insert(QStringLiteral("channel"), channel);
    object.insert(QStringLiteral("bundleId"), bundleId.isEmpty() ? QStringLiteral("unknown") : bundleId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

IssueSubmissionService::Result IssueSubmissionService::decodeReply(int statusCode, const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (statusCode != 200) {
        QString message = QStringLiteral("Unknown error");
        if (document.isObject() && document.object().value(QStringLiteral("error")).isString())
            message = document.object().value(QStringLiteral("error")).toString();
        return std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::serverError, statusCode, message});
    }
    const auto undecodable = [](const QString& why) {
        return std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::undecodableReply, 200, why});
    };
    if (!document.isObject())
        return undecodable(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue success = object.value(QStringLiteral("success"));
    if (!success.isBool())
        return undecodable(QStringLiteral("\"success\" is missing or not a boolean"));
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (!message.isString())
        return undecodable(QStringLiteral("\"message\" is missing or not a string"));
    IssueSubmissionResult result;
    result.message = message.toString();
    const QJsonValue number = object.value(QStringLiteral("issueNumber"));
    if (number.isDouble()) {
        const double value = number.toDouble();
        if (std::floor(value) != value || std::abs(value) > 9.0e15)
            return undecodable(QStringLiteral("\"issueNumber\" is not an integer"));
        result.issueNumber = static_cast<qint64>(value);
    } else if (!number.isUndefined() && !number.isNull()) {
        return undecodable(QStringLiteral("\"issueNumber\" is not an integer"));
    }
    // A reply that says the report was not accepted is a refusal, whatever its status.
    if (!success.toBool())
        return std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::serverError, 200, result.message});
    return result;
}

std::optional<IssueSubmissionError> IssueSubmissionService::sendingProblem() const
{
    if (auto url = endpoint(m_settings.value(Settings::issueReportBaseURL)); !url)
        return url.error();
    if (!m_attestation.isSupported())
        return IssueSubmissionError{IssueSubmissionError::Case::deviceCheckFailed, 0, DeviceCheckError{DeviceCheckError::Case::notSupported, {}}.description()};
    return std::nullopt;
}

void IssueSubmissionService::submit(const IssueSubmission& issue, Completion done)
{
    auto url = endpoint(m_settings.value(Settings::issueReportBaseURL));
    if (!url) {
        done(std::unexpected(url.error()));
        return;
    }
    QPointer<IssueSubmissionService> self(this);
    DeviceCheckService::generateToken(m_attestation, [self, issue, url = *url, done](std::expected<QString, DeviceCheckError> token) {
        if (!token) {
            const QString why = token.error().description();
            std::fprintf(stdout, "DeviceCheck failed: %s\n", why.toUtf8().constData());
            std::fflush(stdout);
            done(std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::deviceCheckFailed, 0, why}));
            return;
        }
        if (!self) {
            done(std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::transport, 0, QStringLiteral("The report was cancelled")}));
            return;
        }
        self->post(url, payload(issue, *token, AppEditions::rawValue(AppEditions::current()), AppEditions::bundleIdentifier()), done);
    });
}

void IssueSubmissionService::post(const QUrl& url, const QByteArray& body, Completion done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    // A redirect is an answer like any other: the report is never re-posted elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            done(decodeReply(status.toInt(), reply->readAll()));
            return;
        }
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            done(std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::transport, 0, QStringLiteral("The request timed out")}));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::transport, 0, reply->errorString()}));
            return;
        }
        done(std::unexpected(IssueSubmissionError{IssueSubmissionError::Case::invalidResponse, 0, {}}));
    });
}

QString IssueSubmissionService::currentAppVersion()
{
    const BuildInfo info = BuildInfo::current();
    return QStringLiteral("%1 (%2)").arg(info.shortVersion(), info.build());
}

QString IssueSubmissionService::versionFromOsRelease(const QString& osReleaseText)
{
    static const QRegularExpression line(QStringLiteral("^VERSION_ID=\"?([^\"\\n]*)\"?\\s*$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(osReleaseText);
    QList<int> numbers;
    if (match.hasMatch()) {
        for (const QString& part : match.captured(1).split(QLatin1Char('.'))) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || numbers.size() == 3)
                break;
            numbers << value;
        }
    }
    while (numbers.size() < 3)
        numbers << 0;
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

namespace {
QString osReleaseText()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return {};
}
}

QString IssueSubmissionService::currentMacOSVersion() { return versionFromOsRelease(osReleaseText()); }

QString IssueSubmissionService::systemNameFromOsRelease(const QString& text)
{
    static const QRegularExpression line(QStringLiteral("^PRETTY_NAME=\"?([^\"\n]*)\"?\\s*$"), QRegularExpression::MultilineOption);
    const QString name = line.match(text).captured(1).trimmed();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString IssueSubmissionService::currentSystemName() { return systemNameFromOsRelease(osReleaseText()); }

#include "moc_IssueSubmissionService.cpp"
