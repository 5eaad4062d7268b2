#include "Relay/MCPServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <unistd.h>

MCPServer::MCPServer(AgentTools& tools, Writer writer)
    : m_tools(tools)
    , m_writer(std::move(writer))
{
    // Each call mostly waits on the app; many may be in flight at once.
    m_pool.setMaxThreadCount(32);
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

void MCPServer::respond(const QJsonValue& id, const QJsonObject& result)
{
    const QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
    m_writer(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void MCPServer::fail(const QJsonValue& id, int code, const QString& message)
{
    const QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    const QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("error"), error}};
    m_writer(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void MCPServer::handleLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        fail(QJsonValue::Null, parseError, QStringLiteral("Parse error"));
        return;
    }
    if (!document.isObject()) {
        fail(QJsonValue::Null, invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value(QStringLiteral("id"));
    const bool hasId = message.contains(QStringLiteral("id"));
    const bool idIsValid = id.isString() || id.isDouble();
    const QJsonValue method = message.value(QStringLiteral("method"));
    if (!method.isString()) {
        // A response to a request of ours: this server asks nothing, so there is nothing to match.
        if (!message.contains(QStringLiteral("method")) && (message.contains(QStringLiteral("result")) || message.contains(QStringLiteral("error"))))
            return;
        fail(idIsValid ? id : QJsonValue(QJsonValue::Null), invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    if (message.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))) {
        if (hasId)
            fail(idIsValid ? id : QJsonValue(QJsonValue::Null), invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    if (!hasId)
        return; // a notification: nothing to answer
    if (!idIsValid) {
        fail(QJsonValue::Null, invalidRequest, QStringLiteral("Invalid Request"));
        return;
    }
    dispatch(id, method.toString(), message.value(QStringLiteral("params")));
}

void MCPServer::dispatch(const QJsonValue& id, const QString& method, const QJsonValue& params)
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

void MCPServer::finish() { m_pool.waitForDone(); }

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
