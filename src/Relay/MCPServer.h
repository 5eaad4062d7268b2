#pragma once
// The Model Context Protocol over standard input and output: newline-delimited JSON-RPC 2.0.
// It answers "initialize" (server "quorvel-mcp-server" "1.0.0", the tools capability without
// list changes), "ping", "tools/list" and "tools/call"; notifications are ignored. Tool
// requests run at the same time on a pool of threads, and each answer is written as one
// whole line. Nothing else reaches standard output.
//
// The pool's threads are the program's own (std::thread) and `finish` joins them: a thread
// that had run Qt code frees its per-thread data as it ends, and that must be over before the
// program's exit tears down what those threads used (the D-Bus connection above all).

#include "Relay/AgentTools.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Runs jobs on up to `maxThreads` threads of its own, started as they are needed.
class WorkerPool {
public:
    explicit WorkerPool(int maxThreads) : m_max(maxThreads) {}
    ~WorkerPool() { join(); }
    void start(std::function<void()> job);
    /// Waits for every job, then for every thread to end.
    void join();

private:
    void work();
    const int m_max;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_closing = false;
};

class MCPServer {
public:
    static constexpr const char* serverName = "quorvel-mcp-server";
    static constexpr const char* serverVersion = "1.0.0";

    /// Writes one message; called from any thread, one whole line at a time.
    using Writer = std::function<void(const QByteArray& line)>;

    MCPServer(AgentTools& tools, Writer writer);
    ~MCPServer();

    /// The longest line read: the largest request the app serves (a read-aloud text), written
    /// as JSON with every character escaped, and the message around it.
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;

    /// One line of input; tool requests are answered later, from the pool.
    void handleLine(const QByteArray& line);
    /// Input as it comes: whole lines are handled; a line longer than `maxLineBytes` is not
    /// kept, and is answered with an error once its end comes.
    void feed(const char* bytes, qsizetype size);
    /// The end of input: a last line without a line break is handled.
    void endOfInput();
    /// Waits until every request in progress has been answered and its thread has ended.
    void finish();

    /// The protocol versions this server speaks, oldest first.
    static const QStringList& protocolVersions();
    /// The client's version when known, else the newest.
    static QString negotiateVersion(const QJsonValue& requested);
    static QJsonObject toolJSON(const AgentTools::ToolSpec& tool);
    static AgentTools::ToolCall toolCall(const QJsonObject& params);
    static QJsonObject callResult(const AgentTools::ToolResult& result);

    enum ErrorCode { parseError = -32700, invalidRequest = -32600, methodNotFound = -32601, invalidParams = -32602 };

    /// The text of the top-level member `key` of a JSON object as it stands in `json`, or empty
    /// when there is none. A reply carries the request's id in this form, so an id comes back
    /// exactly as it was sent (12345678901234567890 is not read as a floating-point number).
    static QByteArray rawMember(const QByteArray& json, QByteArrayView key);

private:
    /// `id`: the request's id as JSON text ("null" when there is none).
    void respond(const QByteArray& id, const QJsonObject& result);
    void fail(const QByteArray& id, int code, const QString& message);
    void write(const QByteArray& id, const QJsonObject& message);
    void dispatch(const QByteArray& id, const QString& method, const QJsonValue& params);

    AgentTools& m_tools;
    Writer m_writer;
    QByteArray m_pending;       ///< the start of a line whose end has not come
    bool m_discarding = false;  ///< in a line that is too long
    WorkerPool m_pool{32}; ///< each call mostly waits on the app; many may be in flight at once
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
