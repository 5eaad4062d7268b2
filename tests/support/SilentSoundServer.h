#pragma once
// A sound server that takes connections and never answers (stopped, or stuck), set as this
// process's server while it lives. `dropClients` ends the connections it holds, as a server
// that goes away does.

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

struct SilentSoundServer {
    QTemporaryDir folder{QStringLiteral("/tmp/qvsilent-XXXXXX")};
    QLocalServer server;
    QByteArray oldServer = qgetenv("PULSE_SERVER");

    bool listen()
    {
        if (!server.listen(folder.filePath(QStringLiteral("native"))))
            return false;
        qputenv("PULSE_SERVER", "unix:" + folder.filePath(QStringLiteral("native")).toUtf8());
        return true;
    }
    /// A client has connected and is waiting for an answer.
    bool hasClient() { return server.hasPendingConnections(); }
    void dropClients()
    {
        while (server.hasPendingConnections())
            server.nextPendingConnection()->abort();
    }
    ~SilentSoundServer()
    {
        if (oldServer.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer);
    }
};
