// A WebSocket server run as a separate process (possibly as another user): listens on
// 127.0.0.1 at the port in argv[1], prints "listening" once it does, answers every text frame
// with a status reply (carrying the frame's "requestId", when it has one) and prints each frame it receives on a line of its own. Ends after
// argv[2] seconds (default 30).
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 64;
    QWebSocketServer server(QStringLiteral("listener"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, quint16(args[1].toUInt()))) {
        std::printf("cannot listen\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
                std::printf("%s\n", text.toUtf8().constData());
                std::fflush(stdout);
                QJsonObject reply{{QStringLiteral("type"), QStringLiteral("status")}};
                const QJsonValue id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("requestId"));
                if (id.isString())
                    reply.insert(QStringLiteral("requestId"), id);
                socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
            });
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    QTimer::singleShot(std::chrono::seconds(args.size() > 2 ? args[2].toInt() : 30), &app, &QCoreApplication::quit);
    return app.exec();
}
