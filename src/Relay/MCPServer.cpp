#include "Relay/MCPServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

void WorkerPool::start(std::function<void()> job)
{
    std::lock_guard lock(m_lock);
    m_jobs.push_back(std::move(job));
    // Every waiting job has a thread of its own, up to the most threads allowed.
    if (int(m_jobs.size()) > m_idle && int(m_threads.size()) < m_max)
        m_threads.emplace_back([this] { work(); });
    m_wake.notify_one();
}

void WorkerPool::work()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
        --m_idle;
        if (m_jobs.empty())
            return; // closing, nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr; // what it held is freed on this thread, before the join
        lock.lock();
    }
}

void WorkerPool::join()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(m_lock);
    m_closing = false;
}

MCPServer::MCPServer(AgentTools& tools, Writer writer)
    : m_tools(tools)
    , m_writer(std::move(writer))
{
}

MCPServer::~MCPServer() { finish(); }

const QStringList& MCPServer::protocolVersions()
{
    static const QStringList versions{QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-11-25")};
    return versions;
}

QString MCPServer::negotiateVersion(const QJsonValue& requested)
{
    if (requested.isString() && protocolVersions().contains(requested.toString()))
        return requested.toString();
    return protocolVersions().last();
}

QJsonObject MCPServer::toolJSON(const AgentTools::ToolSpec& tool)
{
    QJsonParseError error;
    const QJsonDocument schema = QJsonDocument::fromJson(tool.inputSchemaJSON.toUtf8(), &error);
    QJsonObject inputSchema;
    if (error.error == QJsonParseError::NoError && schema.isObject())
        inputSchema = schema.object();
    else
        inputSchema = QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), QJsonObject()}};
    return QJsonObject{{QStringLiteral("name"), tool.name},
                       {QStringLiteral("description"), tool.description},
                       {QStringLiteral("inputSchema"), inputSchema}};
}

AgentTools::ToolCall MCPServer::toolCall(const QJsonObject& params)
{
    AgentTools::ToolCall call;
    call.name = params.value(QStringLiteral("name")).toString();
    const QJsonObject arguments = params.value(QStringLiteral("arguments")).toObject();
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        if (it->isString())
            call.arguments.insert(it.key(), it->toString());
    call.argumentsJSON = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    return call;
}

QJsonObject MCPServer::callResult(const AgentTools::ToolResult& result)
{
    return QJsonObject{
        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), result.text}}}},
        {QStringLiteral("isError"), result.isError}};
}

void MCPServer::write(const QByteArray& id, const QJsonObject& message)
{
    // The id goes in as the request had it; the rest is written by the JSON writer.
    const QByteArray rest = QJsonDocument(message).toJson(QJsonDocument::Compact);
    m_writer("{\"id\":" + id + (rest.size() > 2 ? "," : "") + rest.mid(1));
}

void MCPServer::respond(const QByteArray& id, const QJsonObject& result)
{
    write(id, QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("result"), result}});
}

void MCPServer::fail(const QByteArray& id, int code, const QString& message)
{
    const QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    write(id, QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("error"), error}});
}

namespace {
/// Past the JSON value that starts at `i` (the text is known to be valid JSON).
qsizetype skipValue(const QByteArray& json, qsizetype i)
{
    int depth = 0;
    for (; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (depth == 0)
                return i + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;
        }
    }
    return i;
}

qsizetype skipSpace(const QByteArray& json, qsizetype i)
{
    while (i < json.size() && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
        ++i;
    return i;
}
}

QByteArray MCPServer::rawMember(const QByteArray& json, QByteArrayView key)
{
    qsizetype i = skipSpace(json, 0);
    if (i >= json.size() || json[i] != '{')
        return {};
    QByteArray found;
    for (++i;;) {
        i = skipSpace(json, i);
        if (i >= json.size() || json[i] != '"')
            return found;
        const qsizetype nameEnd = skipValue(json, i);
        const QByteArray name = json.mid(i, nameEnd - i);
        // A name written with escapes is read as JSON; a plain one as it stands.
        const bool matches = name.contains('\\')
            ? QJsonDocument::fromJson("[" + name + "]").array().first().toString().toUtf8() == key
            : QByteArrayView(name).sliced(1, name.size() - 2) == key;
        i = skipSpace(json, nameEnd);
        if (i >= json.size() || json[i] != ':')
            return found;
        const qsizetype valueStart = skipSpace(json, i + 1);
        const qsizetype valueEnd = skipValue(json, valueStart);
        if (matches)
            found = json.mid(valueStart, valueEnd - valueStart); // the last of several, as the reader keeps
        i = skipSpace(json, valueEnd);
        if (i >= json.size() || json[i] != ',')
            return found;
        ++i;
    }
}

void MCPServer::feed(const char* bytes, qsizetype size)
{
    // Each byte is looked at once: only what came now is searched for line ends.
    const char* end = bytes + size;
    for (const char* p = bytes; p < end;) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = newline ? newline : end;
        if (!m_discarding) {
            if (m_pending.size() + (stop - p) > maxLineBytes) {
                m_discarding = true;
                m_pending = QByteArray();
            } else {
                m_pending.append(p, stop - p);
            }
        }
        if (!newline)
            break;
        if (m_discarding) {
            m_discarding = false;
            fail("null", invalidRequest, QStringLiteral("Request too large: a message may have at most %1 bytes").arg(maxLineBytes));
        } else {
            handleLine(std::exchange(m_pending, QByteArray()));
        }
        p = newline + 1;
    }
}

void MCPServer::endOfInput()
{
    if (m_discarding)
        fail("null", invalidRequest, QStringLiteral("Request too large: a message may have at most %1 bytes").arg(maxLineBytes));
    else if (!m_pending.isEmpty())
        handleLine(m_pending);
    m_discarding = false;
    m_pending = QByteArray();
}

void MCPServer::handleLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        fail("null", parseError, QStringLiteral("Parse error"));
        return;
    }
    if (!document.isObject()) {
        fail("null", invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue parsedId = message.value(QStringLiteral("id"));
    const bool hasId = message.contains(QStringLiteral("id"));
    const bool idIsValid = parsedId.isString() || parsedId.isDouble();
    const QByteArray null("null");
    QByteArray id = idIsValid ? rawMember(line, "id") : null;
    if (id.isEmpty()) // not found as written: the value as read
        id = QJsonDocument(QJsonArray{parsedId}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (!method.isString()) {
        // A response to a request of ours: this server asks nothing, so there is nothing to match.
        if (!message.contains(QStringLiteral("method")) && (message.contains(QStringLiteral("result")) || message.contains(QStringLiteral("error"))))
            return;
        fail(id, invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    if (message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))) {
        if (hasId)
            fail(id, invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    if (!hasId)
        return; // a notification: nothing to answer
    if (!idIsValid) {
        fail(null, invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    dispatch(id, method.toString(), message.value(QStringLiteral("params")));
}

void MCPServer::dispatch(const QByteArray& id, const QString& method, const QJsonValue& params)
{
    if (method == QLatin1String("initialize")) {
        respond(id, QJsonObject{
                        {QStringLiteral("protocolVersion"), negotiateVersion(params.toObject().value(QStringLiteral("protocolVersion")))},
                        {QStringLiteral("capabilities"),
                         QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
                        {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QLatin1String(serverName)},
                                                                   {QStringLiteral("version"), QLatin1String(serverVersion)}}}});
        return;
    }
    if (method == QLatin1String("ping")) {
        respond(id, QJsonObject());
        return;
    }
    if (method == QLatin1String("tools/list")) {
        m_pool.start([this, id] {
            QJsonArray tools;
            for (const AgentTools::ToolSpec& tool : m_tools.listTools())
                tools.append(toolJSON(tool));
            respond(id, QJsonObject{{QStringLiteral("tools"), tools}});
        });
        return;
    }
    if (method == QLatin1String("tools/call")) {
        const QJsonObject object = params.toObject();
        const QJsonValue arguments = object.value(QStringLiteral("arguments"));
        if (!params.isObject() || !object.value(QStringLiteral("name")).isString()
            || !(arguments.isUndefined() || arguments.isNull() || arguments.isObject())) {
            fail(id, invalidParams, QStringLiteral("Invalid params"));
            return;
        }
        const AgentTools::ToolCall call = toolCall(object);
        m_pool.start([this, id, call] { respond(id, callResult(m_tools.handle(call))); });
        return;
    }
    fail(id, methodNotFound, QStringLiteral("Method not found"));
}

void MCPServer::finish() { m_pool.join(); }

void LineWriter::write(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    std::lock_guard guard(m_lock);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client has gone; nothing more can reach it
        done += n;
    }
}
