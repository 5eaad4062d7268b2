#pragma once
// Shared pieces of the relay's tests: a fake clock with a recording sleep, the app's files in
// the test's data folder, and a scripted loopback WebSocket server.

#include "Relay/RelayClient.h"
#include "Relay/RelayFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

/// Puts an environment variable back as it was.
struct EnvGuard {
    const char* name;
    QByteArray value;
    bool wasSet;
    explicit EnvGuard(const char* n)
        : name(n)
        , value(qgetenv(n))
        , wasSet(qEnvironmentVariableIsSet(n))
    {
    }
    ~EnvGuard()
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

/// Time that moves only when slept; each sleep is recorded and may run a hook.
struct FakeTiming {
    double now = 0;
    QList<double> sleeps;
    std::function<void(double now)> afterSleep;

    RelayTiming timing()
    {
        return RelayTiming{[this] { return now; },
                           [this](double seconds) {
                               sleeps << seconds;
                               now += seconds;
                               if (afterSleep)
                                   afterSleep(now);
                           }};
    }
};

/// The back-off delays, to the last bit of a decimal fraction.
inline void expectDelays(const QList<double>& actual, const QList<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "delay " << i;
}

inline void writeAppFile(const char* name, const QByteArray& content)
{
    QDir().mkpath(RelayFiles::dataFolder());
    QFile file(RelayFiles::dataFolder() + QLatin1Char('/') + QLatin1String(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

/// A port that nothing listens on right now.
inline quint16 freePort() { return TestSupport::freeLoopbackPort(); }

/// A loopback WebSocket server that answers the status probe with `probeReply` and hands every
/// other text frame to `script`; it keeps what it saw.
class ScriptedServer {
public:
    using Script = std::function<void(QWebSocket& client, const QJsonObject& request)>;
    Script script;
    std::function<void(QWebSocket& client)> probeReply = [](QWebSocket& client) {
        client.sendTextMessage(QStringLiteral(R"({"type":"status","data":{"connected":true}})"));
    };
    QList<QJsonObject> requests;  ///< every frame but the probes
    QList<int> closeCodes;        ///< of the connections that ended
    QStringList origins;          ///< of each connection
    QStringList offeredProtocols; ///< the Sec-WebSocket-Protocol header of each connection
    int connections = 0;

    ScriptedServer()
        : m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* client = m_server.nextPendingConnection()) {
                ++connections;
                origins << client->origin();
                offeredProtocols << QString::fromUtf8(client->request().rawHeader("Sec-WebSocket-Protocol"));
                QObject::connect(client, &QWebSocket::textMessageReceived, client, [this, client](const QString& text) {
                    const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
                    if (request.value("type") == QJsonValue("get-status") && request.size() == 1) {
                        probeReply(*client);
                        return;
                    }
                    requests << request;
                    if (script)
                        script(*client, request);
                });
                QObject::connect(client, &QWebSocket::disconnected, client, [this, client] {
                    closeCodes << int(client->closeCode());
                    client->deleteLater();
                });
            }
        });
    }
    bool listen(quint16 port = 0)
    {
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        writeAppFile(RelayFiles::portFileName, QByteArray::number(m_server.serverPort()));
        return true;
    }
    quint16 port() const { return m_server.serverPort(); }

    static void reply(QWebSocket& client, const QJsonObject& request, const QJsonObject& extra)
    {
        QJsonObject out = extra;
        out.insert("requestId", request.value("requestId"));
        client.sendTextMessage(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    }

private:
    QWebSocketServer m_server;
};
