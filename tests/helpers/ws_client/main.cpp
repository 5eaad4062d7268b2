// A WebSocket client run as a separate process (possibly as another user): connects to the
// address in argv[1] offering the subprotocol in argv[2] (if any), asks for the status and
// prints the first reply, or "closed" when the server ends the connection first.
#include <QCoreApplication>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 64;
    QWebSocket socket;
    QWebSocketHandshakeOptions options;
    if (args.size() > 2)
        options.setSubprotocols({args[2]});
    int code = 3;
    QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(QStringLiteral("{\"type\":\"get-status\"}")); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        std::printf("%s\n", text.toUtf8().constData());
        code = 0;
        app.quit();
    });
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] {
        if (code == 3) {
            std::printf("closed\n");
            code = 2;
        }
        app.quit();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] {
        if (code == 3) {
            std::printf("closed\n");
            code = 2;
        }
        app.quit();
    });
    QTimer::singleShot(20000, &app, [&] { app.quit(); });
    socket.open(QUrl(args[1]), options);
    app.exec();
    std::fflush(stdout);
    return code;
}
