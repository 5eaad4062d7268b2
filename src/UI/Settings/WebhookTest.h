#pragma once
// The test request of the Connected Apps tab: one POST of a small JSON object to the address the
// user typed, with the bearer token when there is one. Redirects are not followed (a token must
// not travel to another host): a 3xx answer is reported as a failure with its code.

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace WebhookTest {
struct Request {
    QNetworkRequest request;
    QByteArray body;
};
/// The request, or none for an empty address, one that does not parse, or one that is not
/// http(s) ("Invalid URL").
std::optional<Request> build(const QString& url, const QString& token, const QDateTime& now);
/// The result text of a finished reply: "Success (204)", "Failed: HTTP 401", "Failed: <error>".
QString resultText(QNetworkReply& reply);
/// Sends the test; `done` gets the result text on the main thread (not after `context` is gone).
/// Returns "Invalid URL" at once when there is nothing to send, else "Testing...".
QString send(QNetworkAccessManager& network, const QString& url, const QString& token, const QDateTime& now, QObject* context,
             std::function<void(const QString&)> done);
}
