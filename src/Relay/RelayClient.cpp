#include "Relay/RelayClient.h"

#include "Relay/AppLauncher.h"
#include "Platform/SocketOwner.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <unistd.h>

namespace RelayClient {

namespace {

std::chrono::milliseconds millis(double seconds) { return std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000.0 + 0.5)); }

/// The WebSocket client's own account of why a connection ended.
QString socketProblem(const QWebSocket& socket)
{
    QString text = socket.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        text = socket.closeReason();
    if (text.isEmpty())
        text = QStringLiteral("The connection to Quorvel was closed.");
    return text;
}

/// One connection attempt: open, send the probe, wait for any frame. `limit` bounds a
/// handshake or probe that never answers.
std::expected<Connection, RelayError> attempt(quint16 port, double limit)
{
    auto socket = std::make_unique<QWebSocket>(QString() /* no Origin header */, QWebSocketProtocol::VersionLatest);
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QString::fromLatin1(subprotocol)});
    std::optional<RelayError> failure;
    bool answered = false;
    {
        QEventLoop loop;
        QWebSocket* s = socket.get();
        QObject::connect(s, &QWebSocket::connected, &loop, [&, s] {
            if (s->sendTextMessage(encode(QStringLiteral("get-status"), std::nullopt, std::nullopt)) <= 0) {
                failure = RelayError::of(RelayError::Case::connectionFailed, socketProblem(*s));
                loop.quit();
            }
        });
        auto onFrame = [&] {
            answered = true;
            loop.quit();
        };
        QObject::connect(s, &QWebSocket::textMessageReceived, &loop, onFrame);
        QObject::connect(s, &QWebSocket::binaryMessageReceived, &loop, onFrame);
        auto onEnd = [&, s] {
            if (!answered && !failure)
                failure = RelayError::of(RelayError::Case::connectionFailed, socketProblem(*s));
            loop.quit();
        };
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop, onEnd);
        QObject::connect(s, &QWebSocket::disconnected, &loop, onEnd);
        QTimer limitTimer;
        limitTimer.setSingleShot(true);
        QObject::connect(&limitTimer, &QTimer::timeout, &loop, [&] {
            failure = RelayError::of(RelayError::Case::connectionTimedOut);
            loop.quit();
        });
        limitTimer.start(millis(limit));
        s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), options);
        loop.exec();
    }
    if (answered)
        return socket;
    close(*socket, QWebSocketProtocol::CloseCodeGoingAway);
    return std::unexpected(failure.value_or(RelayError::of(RelayError::Case::connectionTimedOut)));
}

} // namespace

Dependencies Dependencies::live()
{
    Dependencies environment;
    environment.timing = RelayTiming::live();
    environment.isAppRunning = &RelayClient::isAppRunning;
    environment.launchApp = []() -> std::optional<QString> {
        if (const auto launched = AppLauncher::launch(); !launched)
            return AppLauncher::description(launched.error());
        return std::nullopt;
    };
    static const auto launches = std::make_shared<Launches>();
    environment.launches = launches;
    return environment;
}

bool isAppRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(QString::fromLatin1(busName));
        if (owned.isValid())
            return owned.value();
    }
    // No session bus to ask: a port file that names a port stands for a running app.
    const auto text = RelayFiles::readUtf8(RelayFiles::portFilePath());
    return text && RelayFiles::parsePort(*text);
}

QString encode(const QString& type, const std::optional<QJsonObject>& data, const std::optional<QString>& requestId)
{
    QJsonObject object{{QStringLiteral("type"), type}};
    if (data)
        object.insert(QStringLiteral("data"), *data);
    if (requestId)
        object.insert(QStringLiteral("requestId"), *requestId);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void close(QWebSocket& socket, int code)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    QEventLoop loop;
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    socket.close(QWebSocketProtocol::CloseCode(code));
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    // Let the close frame go out; a server that never answers it is left after a second.
    QTimer::singleShot(std::chrono::seconds(1), &loop, &QEventLoop::quit);
    loop.exec();
}

std::expected<Connection, RelayError> connectWithBackoff(quint16 port, double timeout, double initialDelay, double maxDelay,
                                                         const RelayTiming& timing)
{
    const double deadline = timing.now() + timeout;
    double delay = initialDelay;
    std::optional<RelayError> lastError;
    while (timing.now() < deadline) {
        // The port file is read again before each try: one left by an app that ended names a
        // port nobody listens on, and the app that starts now writes its own.
        if (const auto text = RelayFiles::readUtf8(RelayFiles::portFilePath()))
            if (const auto current = RelayFiles::parsePort(*text))
                port = *current;
        auto connection = attempt(port, std::max(timeout, 2.0));
        if (connection)
            return connection;
        lastError = connection.error();
        timing.sleep(delay);
        delay = std::min(delay * 1.5, maxDelay);
    }
    return std::unexpected(lastError.value_or(RelayError::of(RelayError::Case::connectionTimedOut)));
}

std::expected<QJsonObject, RelayError> receiveReply(QWebSocket& socket, const QString& requestId, double timeout, int maxMessages)
{
    if (maxMessages <= 0)
        return std::unexpected(RelayError::of(RelayError::Case::invalidResponse));
    std::optional<std::expected<QJsonObject, RelayError>> outcome;
    int skipped = 0;
    QEventLoop loop;
    auto skip = [&] {
        if (++skipped >= maxMessages) {
            outcome = std::unexpected(RelayError::of(RelayError::Case::invalidResponse));
            loop.quit();
        }
    };
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop, [&](const QString& text) {
        if (outcome)
            return; // decided: later frames are not read
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        const QJsonValue id = document.isObject() ? document.object().value(QStringLiteral("requestId")) : QJsonValue();
        if (id.isString() && id.toString() == requestId) {
            outcome = document.object();
            loop.quit();
            return;
        }
        skip();
    });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &loop, [&] {
        if (!outcome)
            skip();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, [&] {
        if (!outcome)
            outcome = std::unexpected(RelayError::of(RelayError::Case::connectionFailed, socketProblem(socket)));
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (outcome)
            return;
        outcome = std::unexpected(RelayError::of(RelayError::Case::connectionTimedOut));
        close(socket, QWebSocketProtocol::CloseCodeGoingAway);
        loop.quit();
    });
    timer.start(millis(timeout));
    if (socket.state() != QAbstractSocket::ConnectedState)
        outcome = std::unexpected(RelayError::of(RelayError::Case::connectionFailed, socketProblem(socket)));
    else
        loop.exec();
    return *outcome;
}

bool serverIsOurs(const QWebSocket& socket)
{
    const auto owner = SocketOwner::ownerOf(socket.peerAddress(), socket.peerPort(), socket.localAddress(), socket.localPort());
    return owner && *owner == ::getuid();
}

std::expected<QJsonObject, RelayError> relay(const QString& type, const std::optional<QJsonObject>& data, bool launchIfNeeded,
                                             double timeout, const Dependencies& environment)
{
    double startWait = timeout;
    // The app was up at some moment after `at`.
    auto seenUp = [&environment](double at) {
        std::lock_guard lock(environment.launches->lock);
        auto& seen = environment.launches->seenUp;
        seen = std::max(seen.value_or(at), at);
    };
    const double lookedAt = environment.timing.now();
    if (environment.isAppRunning()) {
        seenUp(lookedAt);
    } else {
        if (!launchIfNeeded)
            return std::unexpected(RelayError::of(RelayError::Case::appNotRunning));
        // One launch for the calls that find the app down together: under the lock, a call
        // that comes while an earlier launch is still within its wait only waits with it. The
        // app just launched has to start before it writes its port file and listens, which can
        // take longer than a call's own timeout on a busy machine.
        std::lock_guard lock(environment.launches->lock);
        const double now = environment.timing.now();
        const double launchWait = std::max(timeout, environment.launchWaitFloor);
        auto& last = environment.launches->last;
        // An app that came up after the last launch and is down now has ended: waiting for it
        // would only meet its stale port file.
        const auto& seen = environment.launches->seenUp;
        const bool endedSinceLaunch = last && seen && *seen > *last;
        if (!environment.isAppRunning() && (!last || now - *last >= launchWait || endedSinceLaunch)) {
            if (const auto problem = environment.launchApp())
                return std::unexpected(RelayError::of(RelayError::Case::launchFailed, *problem));
            last = now;
        }
        if (last)
            startWait = std::max(timeout, *last + launchWait - now);
    }
    const double started = environment.timing.now();
    const auto port = RelayFiles::readPortWithBackoff(startWait, initialDelay, maxDelay, environment.timing);
    if (!port)
        return std::unexpected(port.error());
    const double connectingAt = environment.timing.now();
    const double connectWait = std::max(timeout, startWait - (connectingAt - started));
    auto connection = connectWithBackoff(*port, connectWait, initialDelay, maxDelay, environment.timing);
    if (!connection)
        return std::unexpected(connection.error());
    QWebSocket& socket = **connection;
    // The token goes only to a server of this user: a port file outlives the app, and on a
    // shared machine another user's program could be listening on its port.
    if (!serverIsOurs(socket)) {
        close(socket, QWebSocketProtocol::CloseCodeNormal);
        return std::unexpected(RelayError::of(RelayError::Case::portHeldByOtherUser));
    }
    seenUp(connectingAt);
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto requestData = RelayFiles::withToken(data, RelayFiles::readToken());
    if (socket.sendTextMessage(encode(type, requestData, requestId)) <= 0) {
        const RelayError failure = RelayError::of(RelayError::Case::connectionFailed, socketProblem(socket));
        close(socket, QWebSocketProtocol::CloseCodeNormal);
        return std::unexpected(failure);
    }
    auto reply = receiveReply(socket, requestId, std::max(timeout, environment.replyWaitFloor), maxReplyFrames);
    close(socket, QWebSocketProtocol::CloseCodeNormal);
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->value(QStringLiteral("type")) == QJsonValue(QStringLiteral("error"))) {
        const QJsonValue message = reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("message"));
        const bool dataIsObject = reply->value(QStringLiteral("data")).isObject();
        return std::unexpected(RelayError::of(RelayError::Case::serverError,
                                              dataIsObject && message.isString() ? message.toString() : QStringLiteral("Unknown error")));
    }
    return *reply;
}

}
