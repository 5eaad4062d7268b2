#pragma once
// The Model Context Protocol over standard input and output: newline-delimited JSON-RPC 2.0.
// It answers "initialize" (server "quorvel-mcp-server" "1.0.0", the tools capability without
// list changes), "ping", "tools/list" and "tools/call"; notifications are ignored. Tool
// requests run at the same time on a pool of threads, and each answer is written as one
// whole line. Nothing else reaches standard output.

#include "Relay/AgentTools.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QThreadPool>
#include <functional>
#include <mutex>

class MCPServer {
public:
    static constexpr const char* serverName = "quorvel-mcp-server";
    static constexpr const char* serverVersion = "1.0.0";

    /// Writes one message; called from any thread, one whole line at a time.
    using Writer = std::function<void(const QByteArray& line)>;

    MCPServer(AgentTools& tools, Writer writer);
    ~MCPServer();

    /// One line of input; tool requests are answered later, from the pool.
    void handleLine(const QByteArray& line);
    /// Waits until every request in progress has been answered.
    void finish();

    /// The protocol versions this server speaks, oldest first.
    static const QStringList& protocolVersions();
    /// The client's version when known, else the newest.
    static QString negotiateVersion(const QJsonValue& requested);
    static QJsonObject toolJSON(const AgentTools::ToolSpec& tool);
    static AgentTools::ToolCall toolCall(const QJsonObject& params);
    static QJsonObject callResult(const AgentTools::ToolResult& result);

    enum ErrorCode { parseError = -32700, invalidRequest = -32600, methodNotFound = -32601, invalidParams = -32602 };

private:
    void respond(const QJsonValue& id, const QJsonObject& result);
    void fail(const QJsonValue& id, int code, const QString& message);
    void dispatch(const QJsonValue& id, const QString& method, const QJsonValue& params);

    AgentTools& m_tools;
    Writer m_writer;
    QThreadPool m_pool;
};

/// Writes whole lines to a file descriptor under a lock, so answers never interleave.
class LineWriter {
public:
    explicit LineWriter(int fd)
        : m_fd(fd)
    {
    }
    void write(const QByteArray& line);

private:
    int m_fd;
    std::mutex m_lock;
};
