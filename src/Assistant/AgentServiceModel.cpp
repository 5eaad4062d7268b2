// The agent's language model: the prompt run on the local model, the action it answers read
// from its JSON and performed (automation, mail, reminders, utility commands, page summaries).

#include "Assistant/AgentService.h"

#include "Base/DebugConsole.h"
#include "Assistant/AppAutomationService.h"
#include "Assistant/AssistantLLM.h"
#include "Assistant/ShellCommandRunner.h"
#include "Dictation/DictationEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "System/CommandModeHandler.h"
#include "System/TextAccessibilityHelper.h"
#include "Platform/DesktopWaits.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using Level = DebugConsole::LogLevel;

// ---- the model -------------------------------------------------------------------------------------

QString AgentService::noModelMessage()
{
    return QStringLiteral("Agent mode needs an on-device AI model to understand this request. "
                          "Choose and download a language model in the model picker, then try again.");
}

bool AgentService::noModelConfigured()
{
    // A stored choice of the system language model ("useAppleIntelligenceForAgent") means
    // nothing here: Linux has no such model, so the local model serves whenever there is one.
    return !m_env.localModelID();
}

void AgentService::generate(const QString& instructions, const QString& input, std::function<void(std::optional<QString>)> done,
                            std::function<void()> noModel)
{
    if (noModelConfigured()) {
        log(QStringLiteral("No LLM model configured - showing model selector"), int(Level::warning));
        emit modelSelectorRequested();
        return noModel();
    }
    const QString id = *m_env.localModelID();
    QPointer<AgentService> self(this);
    LlamaContainerCache* cache = m_env.cache;
    cache->loadModel(id, [self, cache, id, instructions, input, done](const LlamaContainerCache::LoadResult& loaded) {
        if (!self)
            return;
        if (!loaded) {
            self->log(QStringLiteral("Agent: local model failed to load: ") + LlamaContainerCache::describe(loaded.error()), int(Level::error));
            return done(std::nullopt);
        }
        std::shared_ptr<LlamaModel> model = *loaded;
        auto* watcher = new QFutureWatcher<std::expected<QString, LlamaModel::LlamaError>>(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, cache, id, done] {
            watcher->deleteLater();
            const auto answer = watcher->result();
            cache->markUsed(id);
            if (!answer) {
                self->log(QStringLiteral("Agent: local model failed: ") + answer.error().description(), int(Level::error));
                return done(std::nullopt);
            }
            const QString stepped = self->m_env.answerStep ? self->m_env.answerStep(*answer) : *answer;
            done(AssistantLLM::cleanOutput(stepped));
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [model, instructions, input, maxTokens = self->m_env.maxTokens] {
            return runPrompt(*model, instructions, input, maxTokens);
        }));
    });
}

std::expected<QString, LlamaModel::LlamaError> AgentService::runPrompt(LlamaModel& model, const QString& instructions,
                                                                       const QString& input, int maxTokens)
{
    const std::vector<LlamaModel::ChatMessage> messages{{QStringLiteral("system"), instructions}, {QStringLiteral("user"), input}};
    const auto tokens = model.tokenizeSegments(model.chatPromptSegments(messages), true);
    if (!tokens)
        return std::unexpected(tokens.error());
    LlamaModel::RunParams params;
    params.maxTokens = maxTokens;
    params.stop = model.chatTemplate().stopSequences();
    params.reuseCache = true;
    params.temperature = 0.2f;
    params.topP = 0.9f;
    params.topK = 40;
    params.repeatPenalty = 1.05f;
    QString text;
    const auto run = model.runGeneration(*tokens, params, [&text](const QString& piece) { text += piece; });
    if (!run)
        return std::unexpected(run.error());
    for (const QString& stop : params.stop) {
        const qsizetype at = stop.isEmpty() ? -1 : text.indexOf(stop);
        if (at >= 0)
            text.truncate(at);
    }
    return text;
}

QString AgentService::actionInstructions(const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime local = now.toTimeZone(zone);
    return QStringLiteral(
               "You turn one spoken request into exactly one action for a Linux desktop.\n"
               "Now: %1 (%2), time zone %3.\n"
               "Answer with ONE JSON object and nothing else, one of:\n"
               "{\"action\":\"shell\",\"command\":\"<one shell command line>\"}\n"
               "{\"action\":\"open_app\",\"app\":\"<application name>\"}\n"
               "{\"action\":\"open_url\",\"url\":\"https://...\"}\n"
               "{\"action\":\"create_event\",\"title\":\"...\",\"start\":\"YYYY-MM-DDTHH:MM:SS\",\"end\":\"YYYY-MM-DDTHH:MM:SS\",\"notes\":\"...\"}\n"
               "{\"action\":\"create_reminder\",\"title\":\"...\",\"due\":\"YYYY-MM-DDTHH:MM:SS\",\"notes\":\"...\"}\n"
               "{\"action\":\"email_draft\",\"to\":\"name@example.com\",\"subject\":\"...\",\"body\":\"...\"}\n"
               "{\"action\":\"read_page\"} or {\"action\":\"summarize_page\"}\n"
               "{\"action\":\"answer\",\"text\":\"<short answer>\"}\n"
               "{\"action\":\"unsupported\",\"reason\":\"...\"}\n"
               "Times are local times in that zone. \"end\", \"notes\", \"due\" and \"to\" may be left out. "
               "E-mails are only drafts. Use \"unsupported\" when no action fits.")
        .arg(local.toString(QStringLiteral("dddd, yyyy-MM-dd")), local.toString(QStringLiteral("HH:mm:ss")), QString::fromUtf8(zone.id()));
}

std::optional<AgentService::Action> AgentService::parseAction(const QString& answer, const QTimeZone& zone)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    if (!o.value(QStringLiteral("action")).isString())
        return std::nullopt;
    const QString name = o.value(QStringLiteral("action")).toString();

    struct Shape {
        Action::Kind kind;
        QStringList required, optional;
    };
    static const QHash<QString, Shape> shapes = {
        {"shell", {Action::Kind::shell, {"command"}, {}}},
        {"open_app", {Action::Kind::openApp, {"app"}, {}}},
        {"open_url", {Action::Kind::openURL, {"url"}, {}}},
        {"create_event", {Action::Kind::createEvent, {"title", "start"}, {"end", "notes"}}},
        {"create_reminder", {Action::Kind::createReminder, {"title"}, {"due", "notes"}}},
        {"email_draft", {Action::Kind::emailDraft, {"subject", "body"}, {"to"}}},
        {"read_page", {Action::Kind::readPage, {}, {}}},
        {"summarize_page", {Action::Kind::summarizePage, {}, {}}},
        {"answer", {Action::Kind::answer, {"text"}, {}}},
        {"unsupported", {Action::Kind::unsupported, {"reason"}, {}}},
        {"create_note", {Action::Kind::unavailable, {}, {"title", "body"}}},
        {"run_shortcut", {Action::Kind::unavailable, {}, {"name"}}},
    };
    if (!shapes.contains(name))
        return std::nullopt;
    const Shape& shape = shapes[name];
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("action"))
            continue;
        if (!shape.required.contains(it.key()) && !shape.optional.contains(it.key()))
            return std::nullopt; // an unknown member: not our schema
        if (!it.value().isString())
            return std::nullopt;
    }
    for (const QString& key : shape.required)
        if (o.value(key).toString().trimmed().isEmpty())
            return std::nullopt;
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString().trimmed(); };
    auto date = [&o, &zone](const char* key, bool& ok) -> QDateTime {
        const QString raw = o.value(QLatin1String(key)).toString().trimmed();
        ok = true;
        if (raw.isEmpty())
            return {};
        QDateTime d = QDateTime::fromString(raw, Qt::ISODate);
        if (!d.isValid()) {
            ok = false;
            return {};
        }
        if (d.timeSpec() == Qt::LocalTime && !raw.contains(QLatin1Char('Z')) && !raw.contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:?\\d\\d$"))))
            d = QDateTime(d.date(), d.time(), zone);
        return d;
    };
    Action a;
    a.kind = shape.kind;
    bool ok = true;
    switch (a.kind) {
    case Action::Kind::shell:
        a.text = o.value(QStringLiteral("command")).toString();
        break;
    case Action::Kind::openApp:
        a.text = text("app");
        break;
    case Action::Kind::openURL: {
        a.text = text("url");
        const QUrl url(a.text, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty())
            return std::nullopt;
        break;
    }
    case Action::Kind::createEvent:
        a.title = text("title");
        a.body = text("notes");
        a.start = date("start", ok);
        if (!ok)
            return std::nullopt;
        a.end = date("end", ok);
        if (!ok || (a.end.isValid() && a.end < a.start))
            return std::nullopt;
        if (!a.end.isValid())
            a.end = a.start.addSecs(3600);
        break;
    case Action::Kind::createReminder:
        a.title = text("title");
        a.body = text("notes");
        a.due = date("due", ok);
        if (!ok)
            return std::nullopt;
        break;
    case Action::Kind::emailDraft: {
        a.to = text("to");
        a.title = text("subject");
        a.body = o.value(QStringLiteral("body")).toString();
        static const QRegularExpression address(QStringLiteral("^[^@\\s,;?&]+@[^@\\s,;?&]+$"));
        if (!a.to.isEmpty() && !address.match(a.to).hasMatch())
            return std::nullopt;
        break;
    }
    case Action::Kind::answer:
        a.text = text("text");
        break;
    case Action::Kind::unsupported:
        a.text = text("reason");
        break;
    case Action::Kind::unavailable:
        a.text = name;
        break;
    case Action::Kind::readPage:
    case Action::Kind::summarizePage:
        break;
    }
    return a;
}

QString AgentService::mailtoURL(const QString& to, const QString& subject, const QString& body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    QUrlQuery query;
    // Percent-encoded whole, so neither text can add headers or recipients.
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(body)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void AgentService::askModel(const QString& text, std::function<void(bool)> done)
{
    QPointer<AgentService> self(this);
    const QString instructions = actionInstructions(m_env.clock->now(), m_env.timeZone);
    // Only the spoken request goes in: no selection, page or clipboard text.
    generate(instructions, QStringLiteral("Request: ") + text, [self, done](std::optional<QString> answer) {
        if (!self)
            return;
        if (!answer) {
            self->showCard(QStringLiteral("Couldn't Process Request"),
                           QStringLiteral("The on-device AI model could not answer. Try again, or pick another model."), QStringLiteral("error"));
            return done(true);
        }
        const auto action = parseAction(*answer, self->m_env.timeZone);
        if (!action) {
            self->log(QStringLiteral("Agent: the model's answer (%1 chars) is not an action").arg(answer->size()), int(Level::warning));
            return done(false);
        }
        self->perform(*action, done);
    }, [self, done] {
        if (self)
            self->showCard(QStringLiteral("No AI Model Selected"), noModelMessage(), QStringLiteral("help"));
        done(true);
    });
}

void AgentService::perform(const Action& action, std::function<void(bool)> done)
{
    QPointer<AgentService> self(this);
    using K = Action::Kind;
    switch (action.kind) {
    case K::shell:
        return handleShell(action.text, std::move(done));
    case K::openApp:
        log(QStringLiteral("Agent: opening an app (name of %1 chars)").arg(action.text.size()), int(Level::info));
        return m_env.openApp(action.text, [self, done, name = action.text](bool ok) {
            if (self && !ok)
                self->showCard(QStringLiteral("App Not Found"), QStringLiteral("No installed app matches \"%1\".").arg(name), QStringLiteral("error"));
            done(true);
        });
    case K::openURL:
        log(QStringLiteral("Agent: opening a web address"), int(Level::info));
        return m_env.openURL(action.text, [self, done, url = action.text](bool ok) {
            if (self && !ok)
                self->showCard(QStringLiteral("Couldn't Open Link"), QStringLiteral("No app could open ") + url, QStringLiteral("error"));
            done(true);
        });
    case K::createEvent:
        return m_env.automation->createCalendarEvent(action.title, action.start, action.end, action.body, [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Event Created") : QStringLiteral("Couldn't Create Event"),
                               ok ? QStringLiteral("%1\n%2").arg(action.title, QLocale().toString(action.start.toLocalTime(), QLocale::LongFormat))
                                  : QStringLiteral("No calendar app took the event. Set a default app for calendar files."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::createReminder:
        return m_env.automation->createReminder(action.title, action.due.isValid() ? std::optional(action.due) : std::nullopt, action.body,
                                                [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Reminder Created") : QStringLiteral("Couldn't Create Reminder"),
                               ok ? action.title : QStringLiteral("No app took the reminder. Set a default app for calendar files."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::emailDraft:
        log(QStringLiteral("Agent: opening an e-mail draft"), int(Level::info));
        return m_env.openURL(mailtoURL(action.to, action.title, action.body), [self, done, action](bool ok) {
            if (self)
                self->showCard(ok ? QStringLiteral("Email Draft Opened") : QStringLiteral("Couldn't Open Email Draft"),
                               ok ? QStringLiteral("The draft \"%1\" is open in your mail app. It is not sent until you send it.").arg(action.title)
                                  : QStringLiteral("No mail app is set as the default for e-mail links."),
                               ok ? QStringLiteral("answer") : QStringLiteral("error"));
            done(true);
        });
    case K::readPage:
        return summarizePage(true, std::move(done));
    case K::summarizePage:
        return summarizePage(false, std::move(done));
    case K::answer:
        showCard(QStringLiteral("Answer"), action.text, QStringLiteral("answer"));
        return done(true);
    case K::unsupported:
        showCard(QStringLiteral("Cannot Perform Action"), action.text, QStringLiteral("unsupported"));
        return done(true);
    case K::unavailable:
        showCard(QStringLiteral("Not Available on Linux"),
                 QStringLiteral("Notes, Shortcuts and file-manager-only features of agent mode are not available on Linux."),
                 QStringLiteral("unsupported"));
        return done(true);
    }
    done(false);
}

void AgentService::summarizePage(bool readAloud, std::function<void(bool)> done)
{
    // The page is another app's accessibility tree, walked for up to seconds in a browser, after
    // asking the X server which app is in front: read on a worker, never on this thread.
    QPointer<AgentService> self(this);
    DesktopWaits::pool().start([self, read = m_env.pageText, readAloud, done = std::move(done)] {
        std::optional<QString> page = read();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, page = std::move(page), readAloud, done] {
            if (self)
                self->usePage(page, readAloud, done);
        }, Qt::QueuedConnection);
    });
}

void AgentService::usePage(const std::optional<QString>& page, bool readAloud, std::function<void(bool)> done)
{
    if (!page || page->trimmed().isEmpty()) {
        showCard(QStringLiteral("No Page Text"), QStringLiteral("No readable text was found in the window you are working in."), QStringLiteral("error"));
        return done(true);
    }
    log(QStringLiteral("Agent: page text of %1 chars").arg(page->size()), int(Level::info));
    if (readAloud) {
        emit readAloudRequested(*page);
        return done(true);
    }
    QPointer<AgentService> self(this);
    // Its answer is only shown: the page never reaches an action prompt.
    generate(QStringLiteral("Summarize the text the user gives you in a few short sentences. Answer with the summary only."), *page,
             [self, done](std::optional<QString> summary) {
        if (self)
            self->showCard(summary && !summary->isEmpty() ? QStringLiteral("Summary") : QStringLiteral("Couldn't Process Request"),
                           summary && !summary->isEmpty() ? *summary : QStringLiteral("The on-device AI model gave no summary."),
                           summary && !summary->isEmpty() ? QStringLiteral("summary") : QStringLiteral("error"));
        done(true);
    }, [self, done] {
        if (self)
            self->showCard(QStringLiteral("No AI Model Selected"), noModelMessage(), QStringLiteral("help"));
        done(true);
    });
}
