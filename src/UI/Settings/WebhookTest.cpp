#include "UI/Settings/WebhookTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace WebhookTest {
std::optional<Request> build(const QString& text, const QString& token, const QDateTime& now)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    Request r;
    r.request.setUrl(url);
    r.request.setTransferTimeout(60000);
    r.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        r.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonObject body{{QStringLiteral("title"), QStringLiteral("Quorvel Test")},
                           {QStringLiteral("transcript"), QStringLiteral("This is a test webhook from Quorvel.")},
                           {QStringLiteral("timestamp"), now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
                           {QStringLiteral("test"), true}};
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

QString resultText(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code >= 200 && code <= 299)
            return QStringLiteral("Success (%1)").arg(code);
        return QStringLiteral("Failed: HTTP %1").arg(code);
    }
    if (reply.error() != QNetworkReply::NoError)
        return QStringLiteral("Failed: ") + reply.errorString();
    return QStringLiteral("Unknown response");
}

QString send(QNetworkAccessManager& network, const QString& url, const QString& token, const QDateTime& now, QObject* context,
             std::function<void(const QString&)> done)
{
    const std::optional<Request> request = build(url, token, now);
    if (!request)
        return QStringLiteral("Invalid URL");
    QNetworkReply* reply = network.post(request->request, request->body);
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        if (guard && done)
            done(resultText(*reply));
    });
    return QStringLiteral("Testing...");
}
}
