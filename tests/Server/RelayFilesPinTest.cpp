// The port and token files are where the relay program looks for them. The relay shares no
// code with the app and works the folder out itself; its own test pins the same cases.

#include "ServerTestWorld.h"

#include <gtest/gtest.h>

TEST(WebSocketServer, ThePortAndTokenFilesAreWhereTheRelayLooks)
{
    struct Restore {
        const char* name;
        QByteArray value = qgetenv(name);
        bool wasSet = qEnvironmentVariableIsSet(name);
        ~Restore() { wasSet ? void(qputenv(name, value)) : void(qunsetenv(name)); }
    } home{"QUORVEL_HOME"}, dataHome{"XDG_DATA_HOME"};
    FakeServerCommands commands;
    auto server = [&] { return std::make_unique<WebSocketServer>(commands, WebSocketServer::Dependencies{}); };

    qputenv("QUORVEL_HOME", "/tmp/qh");
    EXPECT_EQ(server()->portFilePath(), "/tmp/qh/data/Halcyra/agent-websocket-port");
    EXPECT_EQ(server()->tokenFilePath(), "/tmp/qh/data/Halcyra/agent-websocket-token");
    qunsetenv("QUORVEL_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(server()->portFilePath(), "/tmp/xdg-data/Halcyra/agent-websocket-port");
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(server()->portFilePath(), QDir::homePath() + "/.local/share/Halcyra/agent-websocket-port");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(server()->portFilePath(), QDir::homePath() + "/.local/share/Halcyra/agent-websocket-port");
}
