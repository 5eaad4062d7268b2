#pragma once
// Assistant actions for AI clients connected through the MCP relay program. The local
// WebSocket server hands it the relay's "action-list" and "action-invoke" messages: the relay
// token is checked in constant time first, then the offered tools are listed or one is
// invoked with checked arguments through the dispatcher, in one fixed context (surface mcp, no
// gesture). Clients can only read (when the user allows it) and propose; approving, dismissing
// and undoing are never offered. Also owns the relay token file. Main thread only.

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

#include "Assistant/AssistantActionRequest.h"

class AssistantDispatcher;

class MCPActionRelay {
public:
    struct ArgumentProblem {
        QString message;
        bool operator==(const ArgumentProblem&) const = default;
    };
    /// A reply of `type` with string data, or a failure the server sends as an "error" reply.
    struct Reply {
        bool isFailure = false;
        QString type;
        QMap<QString, QString> data;
        QString failure;
        static Reply message(const QString& type, QMap<QString, QString> data) { return {false, type, std::move(data), {}}; }
        static Reply failed(const QString& text) { return {true, {}, {}, text}; }
        bool operator==(const Reply&) const = default;
    };
    using Completion = std::function<void(const Reply&)>;

    static constexpr int maxArgumentsLength = 20000;
    static constexpr const char* tokenFileName = "agent-websocket-token";

    MCPActionRelay(AssistantDispatcher& dispatcher, std::function<bool()> readsAllowed);
    static MCPActionRelay& shared();

    /// Where replies send the user to approve and to allow reads: the tray's Assistant row, or
    /// the Quorvel menu's where the desktop has no tray.
    static QString approvalsPlace(bool tray);
    void setUsesTray(bool tray) { m_place = approvalsPlace(tray); }

    /// One relay message: the token first, then the type.
    void handle(const QString& type, const std::optional<QJsonObject>& data, const std::optional<QString>& appToken, Completion done);
    QList<AssistantActionID> exposedActions() const;
    QString toolsJSON() const;
    void invoke(const QJsonObject& data, Completion done);

    static const QSet<AssistantActionID>& neverExposed();
    static std::expected<AssistantActionPayload, ArgumentProblem> buildRequest(AssistantActionID id, const QJsonObject& arguments);
    /// The first argument whose JSON type is not its tool schema's (a string for a string; a
    /// number or a text of digits for an integer), as "durationMinutes must be a whole number";
    /// none when every given argument fits.
    static std::optional<ArgumentProblem> wrongType(AssistantActionID id, const QJsonObject& arguments);
    static std::optional<QDateTime> parseDate(const QString& text);
    /// The reply to a dispatched action; `place` is where the user approves (approvalsPlace).
    static Reply resultText(AssistantActionID id, const AssistantDispatchResult& result, const QString& place = approvalsPlace(true));
    /// (description, input schema) of a tool, or none for actions that are not tools.
    static std::optional<std::pair<QString, QJsonObject>> toolDescription(AssistantActionID id);
    static std::optional<QString> stringArgument(const QString& key, int maxLength, const QJsonObject& arguments);
    static std::optional<qint64> integerArgument(const QString& key, const QJsonObject& arguments);

    // ---- the relay token ----
    /// `dataFolder()/agent-websocket-token`.
    static QString tokenFilePath();
    /// The token in the file (trimmed, mode set to 600 again), or a new one written in its place.
    static std::expected<QString, QString> loadOrCreateToken(const QString& path);
    static bool tokensMatch(const std::optional<QString>& given, const std::optional<QString>& expected);
    /// 64 lowercase hex digits from 32 bytes of the system's secure random source; none when
    /// no secure source answers.
    static std::optional<QString> makeToken();
    static bool isWellFormedToken(const QString& token);
    /// The secure random sources, in order (tests replace them to see the fallback).
    using RandomSource = std::function<bool(unsigned char* bytes, size_t count)>;
    static void setRandomSources(std::vector<RandomSource> sources);

private:
    AssistantDispatcher& m_dispatcher;
    std::function<bool()> m_readsAllowed;
    QString m_place = approvalsPlace(true);
    AssistantInvocationContext m_context{AssistantSurface::mcp, AssistantEngine::none, false, false};
};
