// quorvel-mcp-server: the MCP relay program an AI client starts. It serves its tools over
// standard input and output and relays each call to the running app. It shares no code with
// the app and writes nothing of its own: standard output carries MCP messages only.
#include "Relay/AgentTools.h"
#include "Relay/MCPServer.h"
#include "Relay/RelayClient.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

}

int main(int argc, char** argv)
{
    qInstallMessageHandler(silent);
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    AgentTools tools([](const QString& type, const std::optional<QJsonObject>& data, bool launchIfNeeded, double timeout) -> AgentTools::Reply {
        auto reply = RelayClient::relay(type, data, launchIfNeeded, timeout);
        if (!reply)
            return std::unexpected(reply.error().description());
        return *reply;
    });
    LineWriter out(STDOUT_FILENO);
    MCPServer server(tools, [&out](const QByteArray& line) { out.write(line); });

    // Standard input until the client closes it; each line is one message.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        server.feed(buffer, n);
    }
    server.endOfInput();
    // Every call answered and every thread of the pool ended before anything is torn down.
    server.finish();
    return 0;
}
