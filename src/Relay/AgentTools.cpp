#include "Relay/AgentTools.h"

#include "Platform/ReadAloudLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace {

const QString kAssistantStatus = QStringLiteral("assistant_status");

QString toolsJSONOf(const QJsonObject& reply)
{
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (!data.isObject())
        return QString();
    const QJsonValue text = data.toObject().value(QStringLiteral("toolsJSON"));
    return text.isString() ? text.toString() : QString();
}

AgentTools::ToolResult failure(const QString& text) { return {text, true}; }

}

AgentTools::AgentTools(Relay relay)
    : m_relay(std::move(relay))
{
}

const QList<AgentTools::ToolSpec>& AgentTools::staticTools()
{
    static const QList<ToolSpec> tools{
        {QStringLiteral("read_text_aloud"), QStringLiteral("Have Quorvel read text aloud using the user's chosen voice."),
         QStringLiteral(R"({"type":"object","properties":{"text":{"type":"string","description":"The text to read aloud."},)"
                        R"("voiceId":{"type":"string","description":"Optional voice override, e.g. 'kokoro:af_heart'."}},"required":["text"]})")},
        {QStringLiteral("start_recording"),
         QStringLiteral("Start recording the current meeting in Quorvel. Requires the user to have enabled agent-triggered recording in Settings."),
         emptyObjectSchema()},
        {QStringLiteral("stop_recording"), QStringLiteral("Stop the current meeting recording in Quorvel."), emptyObjectSchema()},
    };
    return tools;
}

const QStringList& AgentTools::toolNames()
{
    static const QStringList names{QStringLiteral("read_text_aloud"), QStringLiteral("start_recording"), QStringLiteral("stop_recording")};
    return names;
}

const QSet<QString>& AgentTools::neverExposed()
{
    static const QSet<QString> names{QStringLiteral("approve_pending"), QStringLiteral("reject_pending"), QStringLiteral("undo_action")};
    return names;
}

AgentTools::ToolSpec AgentTools::assistantStatusSpec(const QString& reason)
{
    return {kAssistantStatus,
            QStringLiteral("NOTE: Quorvel's assistant tools (memory lookup and proposing events, reminders and drafts for the user to "
                           "approve) are not listed because the Quorvel app could not be reached: ")
                + reason + QStringLiteral(" Open Quorvel, then call this tool or reconnect to load them."),
            emptyObjectSchema()};
}

QList<AgentTools::ToolSpec> AgentTools::listTools(const Fetch& fetch)
{
    const QList<ToolSpec> tools = combinedTools(fetch());
    QSet<QString> assistantNames;
    for (const ToolSpec& tool : tools)
        if (!toolNames().contains(tool.name) && tool.name != kAssistantStatus)
            assistantNames.insert(tool.name);
    if (!assistantNames.isEmpty()) {
        std::lock_guard guard(m_lock);
        m_names = assistantNames;
    }
    return tools;
}

QList<AgentTools::ToolSpec> AgentTools::listTools()
{
    return listTools([this] { return m_relay(QStringLiteral("action-list"), std::nullopt, false, listTimeout); });
}

QList<AgentTools::ToolSpec> AgentTools::combinedTools(const Reply& appReply)
{
    QList<ToolSpec> tools = staticTools();
    if (!appReply)
        tools << assistantStatusSpec(appReply.error());
    else
        tools << parseAssistantTools(toolsJSONOf(*appReply));
    return tools;
}

QList<AgentTools::ToolSpec> AgentTools::parseAssistantTools(const QString& toolsJSON)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(toolsJSON.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return {};
    QList<ToolSpec> tools;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue description = object.value(QStringLiteral("description"));
        const QJsonValue schema = object.value(QStringLiteral("inputSchema"));
        if (!name.isString() || name.toString().isEmpty() || toolNames().contains(name.toString())
            || name.toString() == kAssistantStatus || neverExposed().contains(name.toString()))
            continue;
        if (!description.isString() || !schema.isObject())
            continue;
        // Written compactly; the writer keeps every object's keys sorted.
        const QString schemaText = QString::fromUtf8(QJsonDocument(schema.toObject()).toJson(QJsonDocument::Compact));
        tools << ToolSpec{name.toString(), description.toString(), schemaText};
    }
    return tools;
}

QSet<QString> AgentTools::cachedNames() const
{
    std::lock_guard guard(m_lock);
    return m_names;
}

bool AgentTools::isCached(const QString& name) const
{
    std::lock_guard guard(m_lock);
    return m_names.contains(name);
}

bool AgentTools::isInvocableName(const QString& name)
{
    if (name.isEmpty())
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        if (++count > maxNameLength)
            return false;
        const QString character = name.mid(start, end - start);
        start = end;
        if (character == QLatin1String("_"))
            continue;
        // A character is a letter or a number by its first code point (marks may follow it).
        const char32_t first = character.toUcs4().value(0);
        if (!QChar::isLetterOrNumber(first))
            return false;
    }
    return true;
}

std::optional<QJsonObject> AgentTools::actionInvokeData(const ToolCall& call)
{
    if (!isInvocableName(call.name) || neverExposed().contains(call.name) || toolNames().contains(call.name)
        || call.name == kAssistantStatus)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("action"), call.name},
                       {QStringLiteral("argumentsJSON"), call.argumentsJSON.value_or(QStringLiteral("{}"))}};
}

AgentTools::ToolResult AgentTools::handle(const ToolCall& call)
{
    if (call.name == QLatin1String("read_text_aloud")) {
        const QString text = call.arguments.value(QStringLiteral("text"));
        if (text.isEmpty())
            return failure(QStringLiteral("Missing required argument: text"));
        // Refused here by its length, before a request carrying a copy of it is made.
        if (ReadAloudLimits::isTooLong(text.size()))
            return failure(ReadAloudLimits::tooLongMessage(text.size()));
        QJsonObject data{{QStringLiteral("text"), text}};
        if (call.arguments.contains(QStringLiteral("voiceId")))
            data.insert(QStringLiteral("voiceId"), call.arguments.value(QStringLiteral("voiceId")));
        const Reply reply = m_relay(QStringLiteral("tts-speak"), data, true, callTimeout);
        return reply ? ToolResult{QStringLiteral("Reading started."), false} : failure(reply.error());
    }
    if (call.name == QLatin1String("start_recording")) {
        const Reply reply = m_relay(QStringLiteral("start-recording"), std::nullopt, true, callTimeout);
        return reply ? ToolResult{QStringLiteral("Recording started."), false} : failure(reply.error());
    }
    if (call.name == QLatin1String("stop_recording")) {
        const Reply reply = m_relay(QStringLiteral("stop-recording"), std::nullopt, true, callTimeout);
        if (!reply)
            return failure(reply.error());
        QString text = QStringLiteral("Recording stopped.");
        const QJsonValue id = reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("recordingId"));
        if (id.isString())
            text += QStringLiteral(" (id: ") + id.toString() + QLatin1Char(')');
        return {text, false};
    }
    if (call.name == kAssistantStatus)
        return assistantStatus();
    return invokeAssistantAction(call);
}

AgentTools::ToolResult AgentTools::assistantStatus()
{
    const QList<ToolSpec> tools =
        listTools([this] { return m_relay(QStringLiteral("action-list"), std::nullopt, true, callTimeout); });
    QStringList names;
    for (const ToolSpec& tool : tools)
        if (!toolNames().contains(tool.name) && tool.name != kAssistantStatus)
            names << tool.name;
    if (names.isEmpty())
        return failure(QStringLiteral("Quorvel's assistant tools are still unavailable. Make sure the direct-download Quorvel app is "
                                      "running and up to date."));
    return {QStringLiteral("Quorvel is reachable. Assistant tools: ") + names.join(QStringLiteral(", "))
                + QStringLiteral(". Reconnect or refresh tools in your MCP client to use them."),
            false};
}

AgentTools::ToolResult AgentTools::invokeAssistantAction(const ToolCall& call)
{
    const auto data = actionInvokeData(call);
    if (!data) {
        if (neverExposed().contains(call.name))
            return failure(call.name + QStringLiteral(" is not available over MCP. The user approves proposals in the Quorvel app."));
        return failure(QStringLiteral("Unknown tool: ") + call.name);
    }
    if (!isCached(call.name)) {
        listTools();
        if (!isCached(call.name))
            return failure(QStringLiteral("Unknown tool: ") + call.name);
    }
    const Reply reply = m_relay(QStringLiteral("action-invoke"), data, true, callTimeout);
    if (!reply)
        return failure(reply.error());
    const QJsonValue text = reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("text"));
    return {text.isString() ? text.toString() : QStringLiteral("Done."), false};
}
