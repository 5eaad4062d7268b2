#include "Assistant/MCPActionRelay.h"

#include "Base/DebugConsole.h"
#include "Assistant/AssistantDispatcher.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <openssl/rand.h>
#include <sys/random.h>

namespace {

void logRelay(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Assistant"));
}

bool opensslRandom(unsigned char* bytes, size_t count) { return RAND_bytes(bytes, int(count)) == 1; }

bool getrandomRandom(unsigned char* bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(bytes + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += size_t(n);
    }
    return true;
}

std::vector<MCPActionRelay::RandomSource>& randomSources()
{
    static std::vector<MCPActionRelay::RandomSource> sources{opensslRandom, getrandomRandom};
    return sources;
}

QJsonObject schema(const QList<std::tuple<QString, QString, QString>>& properties, const QStringList& required)
{
    QJsonObject props;
    for (const auto& [name, type, description] : properties)
        props.insert(name, QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}});
    return {{QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"), props},
            {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

const QString kProposalOnly = QStringLiteral(
    "Creates a proposal only. Nothing is written until the user approves it in the Quorvel app; this tool cannot approve it.");
const QString kComposeWindow =
    QStringLiteral("If approved, Quorvel opens a compose window; the user picks the recipient and presses Send. ");
}

MCPActionRelay::MCPActionRelay(AssistantDispatcher& dispatcher, std::function<bool()> readsAllowed)
    : m_dispatcher(dispatcher), m_readsAllowed(std::move(readsAllowed))
{
}

MCPActionRelay& MCPActionRelay::shared()
{
    return SharedRegistry::get<MCPActionRelay>([] {
        return std::make_unique<MCPActionRelay>(AssistantDispatcher::shared(), [] {
            return SettingsStore::shared().value(Settings::assistantMCPReadsEnabled);
        });
    });
}

QString MCPActionRelay::approvalsPlace(bool tray)
{
    return tray ? QStringLiteral("Quorvel (tray menu → Assistant)") : QStringLiteral("Quorvel (the Quorvel menu → Assistant)");
}

const QSet<AssistantActionID>& MCPActionRelay::neverExposed()
{
    static const QSet<AssistantActionID> ids{AssistantActionID::approvePending, AssistantActionID::rejectPending,
                                             AssistantActionID::undoAction};
    return ids;
}

void MCPActionRelay::handle(const QString& type, const std::optional<QJsonObject>& data,
                            const std::optional<QString>& appToken, Completion done)
{
    std::optional<QString> given;
    if (data && !data->isEmpty() && data->value(QStringLiteral("token")).isString())
        given = data->value(QStringLiteral("token")).toString();
    if (!tokensMatch(given, appToken)) {
        const QString reason = given && !given->isEmpty() ? QStringLiteral("invalid") : QStringLiteral("missing");
        logRelay(QStringLiteral("MCP relay: refused %1, %2 token").arg(type, reason), DebugConsole::LogLevel::warning);
        return done(Reply::failed(QStringLiteral("Unauthorized: Quorvel did not accept this request (%1 token). Restart the Quorvel MCP server.").arg(reason)));
    }
    if (type == QLatin1String("action-list"))
        return done(Reply::message(QStringLiteral("action-list"), {{QStringLiteral("toolsJSON"), toolsJSON()}}));
    if (type == QLatin1String("action-invoke"))
        return invoke(data.value_or(QJsonObject()), std::move(done));
    done(Reply::failed(QStringLiteral("Unknown message type: ") + type));
}

QList<AssistantActionID> MCPActionRelay::exposedActions() const
{
    const bool reads = m_readsAllowed && m_readsAllowed();
    QList<AssistantActionID> out;
    for (const AssistantAction& a : AssistantAction::catalog()) {
        if (neverExposed().contains(a.id) || !a.allowedSurfaces.contains(AssistantSurface::mcp))
            continue;
        if (a.effect != AssistantEffect::read && a.effect != AssistantEffect::propose)
            continue;
        if (a.effect != AssistantEffect::propose && !reads)
            continue;
        if ((a.id == AssistantActionID::searchNotes || a.id == AssistantActionID::askNotes) && !m_dispatcher.notesProvider)
            continue;
        out << a.id;
    }
    return out;
}

QString MCPActionRelay::toolsJSON() const
{
    QJsonArray tools;
    for (AssistantActionID id : exposedActions()) {
        const auto description = toolDescription(id);
        if (!description)
            continue;
        tools.append(QJsonObject{{QStringLiteral("name"), AssistantVocabulary::rawValue(id)},
                                 {QStringLiteral("description"), description->first},
                                 {QStringLiteral("inputSchema"), description->second}});
    }
    const QByteArray json = QJsonDocument(tools).toJson(QJsonDocument::Compact);
    return json.isEmpty() ? QStringLiteral("[]") : QString::fromUtf8(json);
}

std::optional<std::pair<QString, QJsonObject>> MCPActionRelay::toolDescription(AssistantActionID id)
{
    using A = AssistantActionID;
    const QString s = QStringLiteral("string"), i = QStringLiteral("integer");
    switch (id) {
    case A::proposeEvent:
        return std::pair{QStringLiteral("Propose a calendar event. ") + kProposalOnly,
                         schema({{QStringLiteral("title"), s, QStringLiteral("Event title.")},
                                 {QStringLiteral("start"), s, QStringLiteral("Start, ISO 8601 with time zone, e.g. 2026-10-06T15:00:00-04:00.")},
                                 {QStringLiteral("durationMinutes"), i, QStringLiteral("Length in minutes (default 30).")},
                                 {QStringLiteral("notes"), s, QStringLiteral("Optional notes.")}},
                                {QStringLiteral("title"), QStringLiteral("start")})};
    case A::proposeReminder:
        return std::pair{QStringLiteral("Propose a reminder. ") + kProposalOnly,
                         schema({{QStringLiteral("title"), s, QStringLiteral("What to remember.")},
                                 {QStringLiteral("due"), s, QStringLiteral("Optional due date or date-time, ISO 8601.")},
                                 {QStringLiteral("notes"), s, QStringLiteral("Optional notes.")}},
                                {QStringLiteral("title")})};
    case A::proposeMessageDraft:
        return std::pair{QStringLiteral("Propose a message draft. ") + kComposeWindow + kProposalOnly,
                         schema({{QStringLiteral("body"), s, QStringLiteral("Message text.")},
                                 {QStringLiteral("recipientName"), s, QStringLiteral("Who it is for, shown to the user only.")},
                                 {QStringLiteral("title"), s, QStringLiteral("Optional short label.")}},
                                {QStringLiteral("body")})};
    case A::proposeEmailDraft:
        return std::pair{QStringLiteral("Propose an email draft. ") + kComposeWindow + kProposalOnly,
                         schema({{QStringLiteral("subject"), s, QStringLiteral("Subject.")},
                                 {QStringLiteral("body"), s, QStringLiteral("Email body.")},
                                 {QStringLiteral("recipientName"), s, QStringLiteral("Who it is for, shown to the user only.")}},
                                {QStringLiteral("subject"), QStringLiteral("body")})};
    case A::recallMemory:
        return std::pair{QStringLiteral("Look up what Quorvel remembers about the user (people, projects, places) on this "
                                        "computer. Returns only entries that match the query's words."),
                         schema({{QStringLiteral("query"), s, QStringLiteral("Names or words to look up.")}}, {QStringLiteral("query")})};
    case A::searchNotes:
        return std::pair{QStringLiteral("Search the user's Quorvel notes."),
                         schema({{QStringLiteral("query"), s, QStringLiteral("Search terms.")}}, {QStringLiteral("query")})};
    case A::askNotes:
        return std::pair{QStringLiteral("Find notes that answer a question."),
                         schema({{QStringLiteral("query"), s, QStringLiteral("The question.")}}, {QStringLiteral("query")})};
    default: return std::nullopt;
    }
}

void MCPActionRelay::invoke(const QJsonObject& data, Completion done)
{
    const QJsonValue nameValue = data.value(QStringLiteral("action"));
    if (!nameValue.isString() || nameValue.toString().isEmpty())
        return done(Reply::failed(QStringLiteral("Missing action name.")));
    const QString name = nameValue.toString();
    const std::optional<AssistantActionID> id = AssistantVocabulary::actionID(name);
    if (!id) {
        const QString shown = TextUnits::prefixGraphemes(name, 60);
        logRelay(QStringLiteral("MCP relay: refused unknown action ") + shown, DebugConsole::LogLevel::warning);
        return done(Reply::failed(QStringLiteral("Unknown action: ") + shown));
    }
    const QString raw = AssistantVocabulary::rawValue(*id);
    if (!exposedActions().contains(*id)) {
        m_dispatcher.refuse({*id, m_context, AssistantPayload::Query{QString()}}, AssistantRefusal::notExposedToMCP);
        if (AssistantAction::entry(*id).effect == AssistantEffect::read && !(m_readsAllowed && m_readsAllowed())) {
            logRelay(QStringLiteral("MCP relay: refused %1, reads are turned off").arg(raw), DebugConsole::LogLevel::info);
            return done(Reply::failed(QStringLiteral("Reading Quorvel memory and notes is turned off. The user can turn on "
                                                     "\"Allow AI tools to read my memory and notes\" in ") + m_place + QLatin1Char('.')));
        }
        logRelay(QStringLiteral("MCP relay: refused %1, not exposed to MCP").arg(raw), DebugConsole::LogLevel::warning);
        return done(Reply::failed(raw + QStringLiteral(" is not available to MCP clients. Approvals happen only in the Quorvel app.")));
    }
    const QJsonValue argumentsValue = data.value(QStringLiteral("argumentsJSON"));
    const QString argumentsText = argumentsValue.isString() ? argumentsValue.toString() : QStringLiteral("{}");
    const QString tooLong = QStringLiteral("Arguments must be a JSON object under %1 characters.").arg(maxArgumentsLength);
    // Cheap bound first: a text of more UTF-16 units than twice the limit cannot fit.
    if (argumentsText.size() > 2 * maxArgumentsLength || TextUnits::graphemeCount(argumentsText) > maxArgumentsLength)
        return done(Reply::failed(tooLong));
    const QJsonDocument parsed = QJsonDocument::fromJson(argumentsText.toUtf8());
    if (!parsed.isObject())
        return done(Reply::failed(tooLong));
    auto payload = buildRequest(*id, parsed.object());
    if (!payload)
        return done(Reply::failed(payload.error().message));
    m_dispatcher.dispatch({*id, m_context, *payload}, [id = *id, done, place = m_place](const AssistantDispatchResult& result) {
        done(resultText(id, result, place));
    });
}

std::optional<QString> MCPActionRelay::stringArgument(const QString& key, int maxLength, const QJsonObject& arguments)
{
    const QJsonValue v = arguments.value(key);
    if (!v.isString())
        return std::nullopt;
    const QString trimmed = v.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return TextUnits::prefixGraphemes(trimmed, maxLength);
}

std::optional<qint64> MCPActionRelay::integerArgument(const QString& key, const QJsonObject& arguments)
{
    const QJsonValue v = arguments.value(key);
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        // Not finite, or outside a 64-bit integer: treated as absent.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    if (v.isString()) {
        static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
        const QString s = v.toString();
        if (!form.match(s).hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> MCPActionRelay::parseDate(const QString& text)
{
    static const QRegularExpression withFraction(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})$"));
    static const QRegularExpression whole(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (const auto m = withFraction.match(text); m.hasMatch() || whole.match(text).hasMatch()) {
        // Qt reads at most milliseconds: finer digits of the fraction are dropped first.
        QString iso = text;
        if (m.hasMatch()) {
            const qsizetype dot = iso.indexOf(QLatin1Char('.'));
            const qsizetype zone = m.capturedStart(1);
            if (zone - dot - 1 > 3)
                iso.remove(dot + 4, zone - dot - 4);
        }
        const QDateTime d = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (d.isValid())
            return d;
    }
    for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd'T'HH:mm", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime d = QDateTime::fromString(text, QLatin1String(pattern));
        if (d.isValid()) {
            d.setTimeZone(QTimeZone::systemTimeZone());
            return d;
        }
    }
    return std::nullopt;
}

std::optional<MCPActionRelay::ArgumentProblem> MCPActionRelay::wrongType(AssistantActionID id, const QJsonObject& args)
{
    const auto tool = toolDescription(id);
    if (!tool)
        return std::nullopt;
    const QJsonObject properties = tool->second.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QJsonValue given = args.value(it.key());
        if (given.isUndefined() || given.isNull())
            continue;
        const QString type = it->toObject().value(QStringLiteral("type")).toString();
        if (type == QLatin1String("string") && !given.isString())
            return ArgumentProblem{it.key() + QStringLiteral(" must be a string")};
        if (type == QLatin1String("integer")) {
            static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
            if (!given.isDouble() && !(given.isString() && form.match(given.toString()).hasMatch()))
                return ArgumentProblem{it.key() + QStringLiteral(" must be a whole number")};
        }
    }
    return std::nullopt;
}

std::expected<AssistantActionPayload, MCPActionRelay::ArgumentProblem>
MCPActionRelay::buildRequest(AssistantActionID id, const QJsonObject& args)
{
    // An argument of the wrong type is refused by its name: a duration of "lots" is no duration,
    // and must not become the default one unnoticed.
    if (const auto wrong = wrongType(id, args))
        return std::unexpected(*wrong);
    auto missing = [](const char* key) { return std::unexpected(ArgumentProblem{QStringLiteral("Missing required argument: ") + QLatin1String(key)}); };
    AssistantProposalDraft draft;
    draft.tainted = true;
    using A = AssistantActionID;
    switch (id) {
    case A::proposeEvent: {
        const auto title = stringArgument(QStringLiteral("title"), 200, args);
        if (!title)
            return missing("title");
        const auto start = stringArgument(QStringLiteral("start"), 2000, args);
        if (!start)
            return missing("start");
        const auto date = parseDate(*start);
        if (!date)
            return std::unexpected(ArgumentProblem{QStringLiteral("start must be an ISO 8601 date and time, e.g. 2026-10-06T15:00:00-04:00")});
        draft.kind = PendingActionKind::event;
        draft.title = *title;
        draft.start = date;
        if (const auto minutes = integerArgument(QStringLiteral("durationMinutes"), args))
            draft.durationMinutes = std::clamp<qint64>(*minutes, 5, 1440);
        draft.body = stringArgument(QStringLiteral("notes"), 2000, args);
        return AssistantPayload::Proposal{draft};
    }
    case A::proposeReminder: {
        const auto title = stringArgument(QStringLiteral("title"), 200, args);
        if (!title)
            return missing("title");
        draft.kind = PendingActionKind::reminder;
        draft.title = *title;
        if (const auto due = stringArgument(QStringLiteral("due"), 2000, args)) {
            draft.due = parseDate(*due);
            if (!draft.due)
                return std::unexpected(ArgumentProblem{QStringLiteral("due must be an ISO 8601 date, e.g. 2026-10-06 or 2026-10-06T09:00:00-04:00")});
        }
        draft.body = stringArgument(QStringLiteral("notes"), 2000, args);
        return AssistantPayload::Proposal{draft};
    }
    case A::proposeMessageDraft: {
        const auto body = stringArgument(QStringLiteral("body"), 2000, args);
        if (!body)
            return missing("body");
        draft.kind = PendingActionKind::message;
        draft.body = body;
        draft.recipientName = stringArgument(QStringLiteral("recipientName"), 100, args);
        if (const auto title = stringArgument(QStringLiteral("title"), 200, args))
            draft.title = *title;
        else
            draft.title = draft.recipientName ? QStringLiteral("Message to ") + *draft.recipientName
                                              : TextUnits::prefixGraphemes(*body, 60);
        return AssistantPayload::Proposal{draft};
    }
    case A::proposeEmailDraft: {
        const auto subject = stringArgument(QStringLiteral("subject"), 200, args);
        if (!subject)
            return missing("subject");
        const auto body = stringArgument(QStringLiteral("body"), 10000, args);
        if (!body)
            return missing("body");
        draft.kind = PendingActionKind::email;
        draft.title = *subject;
        draft.body = body;
        draft.recipientName = stringArgument(QStringLiteral("recipientName"), 100, args);
        return AssistantPayload::Proposal{draft};
    }
    case A::recallMemory:
    case A::searchNotes:
    case A::askNotes: {
        const auto query = stringArgument(QStringLiteral("query"), 500, args);
        if (!query)
            return missing("query");
        return AssistantPayload::Query{*query};
    }
    default:
        return std::unexpected(ArgumentProblem{AssistantVocabulary::rawValue(id) + QStringLiteral(" is not available to MCP clients.")});
    }
}

MCPActionRelay::Reply MCPActionRelay::resultText(AssistantActionID id, const AssistantDispatchResult& result, const QString& place)
{
    using C = AssistantDispatchStatus::Case;
    const QString raw = AssistantVocabulary::rawValue(id);
    QMap<QString, QString> data{{QStringLiteral("action"), raw}};
    switch (result.status.kind) {
    case C::refused:
        return Reply::failed(QStringLiteral("Refused: ") + AssistantRefusals::words(*result.status.refusal) + QLatin1Char('.'));
    case C::unavailable:
    case C::failed: return Reply::failed(result.status.message);
    case C::proposed: {
        if (!result.pendingAction)
            return Reply::failed(QStringLiteral("The proposal could not be saved."));
        const PendingAction& a = *result.pendingAction;
        data.insert(QStringLiteral("status"), QStringLiteral("proposed"));
        data.insert(QStringLiteral("pendingId"), a.id);
        data.insert(QStringLiteral("text"),
                    QStringLiteral("Proposed %1 \"%2\". Nothing has been created yet: it is waiting for the user to approve it in %3. Pending id: %4.")
                        .arg(AssistantDispatcher::kindWord(a.kind), a.title, place, a.id));
        return Reply::message(QStringLiteral("action-result"), data);
    }
    case C::completed: {
        QStringList lines;
        for (const AssistantReadHit& hit : result.readHits)
            lines << QStringLiteral("- ") + hit.title + QStringLiteral(": ") + hit.snippet;
        data.insert(QStringLiteral("status"), QStringLiteral("completed"));
        data.insert(QStringLiteral("text"), lines.isEmpty() ? QStringLiteral("No matches.") : lines.join(QLatin1Char('\n')));
        return Reply::message(QStringLiteral("action-result"), data);
    }
    default: return Reply::failed(QStringLiteral("Unexpected result for ") + raw + QLatin1Char('.'));
    }
}

// ---- the relay token ----------------------------------------------------------------------------

QString MCPActionRelay::tokenFilePath() { return QDir(AppPaths::dataFolder()).filePath(QLatin1String(tokenFileName)); }

bool MCPActionRelay::isWellFormedToken(const QString& token)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return form.match(token).hasMatch();
}

void MCPActionRelay::setRandomSources(std::vector<RandomSource> sources)
{
    randomSources() = sources.empty() ? std::vector<RandomSource>{opensslRandom, getrandomRandom} : std::move(sources);
}

std::optional<QString> MCPActionRelay::makeToken()
{
    unsigned char bytes[32];
    for (const RandomSource& source : randomSources()) {
        if (source && source(bytes, sizeof bytes))
            return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    }
    return std::nullopt;
}

bool MCPActionRelay::tokensMatch(const std::optional<QString>& given, const std::optional<QString>& expected)
{
    if (!given || !expected || expected->isEmpty())
        return false;
    const QByteArray a = given->toUtf8(), b = expected->toUtf8();
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= uchar(a[i]) ^ uchar(b[i]);
    return difference == 0;
}

std::expected<QString, QString> MCPActionRelay::loadOrCreateToken(const QString& path)
{
    constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString token = QString::fromUtf8(existing.readAll()).trimmed();
        existing.close();
        if (isWellFormedToken(token)) {
            if (!QFile::setPermissions(path, privateFile))
                return std::unexpected(QStringLiteral("Could not make the relay token file private"));
            return token;
        }
    }
    if (!AppPaths::ensureFolder(QFileInfo(path).absolutePath()))
        return std::unexpected(QStringLiteral("Could not create the folder of the relay token file"));
    const std::optional<QString> token = makeToken();
    if (!token)
        return std::unexpected(QStringLiteral("No secure random source is available for the relay token"));
    // Written with 600 from the first byte: the temporary file has the mode before the rename.
    if (!PrivateFile::write(path, token->toUtf8()))
        return std::unexpected(QStringLiteral("Could not write the relay token file"));
    return *token;
}
