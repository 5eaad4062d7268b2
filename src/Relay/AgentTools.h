#pragma once
// The relay program's tools: three fixed ones (reading aloud, starting and stopping a meeting
// recording), the assistant tools the app lists for AI clients ("action-list"), and
// "assistant_status" when that list cannot be fetched. Each call becomes one request to the
// app through the injected relay function, or none when it is refused beforehand, and the
// app's reply becomes one text result. The only state is the cache of assistant tool names.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>

class AgentTools {
public:
    struct ToolSpec {
        QString name;
        QString description;
        QString inputSchemaJSON;
        bool operator==(const ToolSpec&) const = default;
    };
    struct ToolCall {
        QString name;
        QMap<QString, QString> arguments; ///< the string-valued arguments only
        std::optional<QString> argumentsJSON;
    };
    struct ToolResult {
        QString text;
        bool isError = false;
        bool operator==(const ToolResult&) const = default;
    };

    /// The app's reply object, or the failure's text.
    using Reply = std::expected<QJsonObject, QString>;
    using Fetch = std::function<Reply()>;
    /// One request to the app: type, data, whether the app may be launched, time limit (s).
    using Relay = std::function<Reply(const QString& type, const std::optional<QJsonObject>& data, bool launchIfNeeded, double timeout)>;

    static constexpr double listTimeout = 3.0;
    static constexpr double callTimeout = 8.0;
    static constexpr int maxNameLength = 64;

    explicit AgentTools(Relay relay);

    static QString emptyObjectSchema() { return QStringLiteral(R"({"type":"object","properties":{}})"); }
    static const QList<ToolSpec>& staticTools();
    static const QStringList& toolNames();
    static const QSet<QString>& neverExposed();
    static ToolSpec assistantStatusSpec(const QString& reason);

    /// The listing: the fixed tools, then the app's (or "assistant_status" when fetching failed).
    QList<ToolSpec> listTools(const Fetch& fetch);
    /// The listing with the default fetch: "action-list", no launch, 3 seconds.
    QList<ToolSpec> listTools();
    static QList<ToolSpec> combinedTools(const Reply& appReply);
    static QList<ToolSpec> parseAssistantTools(const QString& toolsJSON);

    ToolResult handle(const ToolCall& call);
    ToolResult invokeAssistantAction(const ToolCall& call);
    /// The data of an "action-invoke" request, or none when the name may not be invoked.
    static std::optional<QJsonObject> actionInvokeData(const ToolCall& call);
    /// At most 64 user-perceived characters, each a letter or number of any script or "_".
    static bool isInvocableName(const QString& name);

    /// The cached assistant tool names (a copy).
    QSet<QString> cachedNames() const;

private:
    ToolResult assistantStatus();
    bool isCached(const QString& name) const;

    Relay m_relay;
    mutable std::mutex m_lock;
    QSet<QString> m_names;
};
