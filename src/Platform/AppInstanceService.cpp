#include "Platform/AppInstanceService.h"

#include "Platform/KeyInjectionRoute.h"
#include "Platform/ReadAloudLimits.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>
#include <algorithm>
#include <ctime>
#include <QUrl>

#include <glib.h>

QString AppInstanceService::description(Error error)
{
    switch (error) {
    case Error::noSessionBus: return QStringLiteral("The D-Bus session bus is not available.");
    case Error::alreadyRunning: return QStringLiteral("Quorvel is already running.");
    case Error::forwardFailed: return QStringLiteral("The running Quorvel did not accept the request.");
    case Error::notRunning: return QStringLiteral("Quorvel is not running. Start it first, then try again.");
    }
    return {};
}

QString AppInstanceService::shortened(const QString& text)
{
    constexpr qsizetype shown = 60;
    if (text.size() <= shown)
        return text;
    return text.left(shown) + QStringLiteral("… (%1 characters)").arg(text.size());
}

AppInstanceService::AppInstanceService(QObject* parent) : QObject(parent) {}

AppInstanceService::~AppInstanceService()
{
    if (m_claimed) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(objectPath));
        bus.unregisterService(QLatin1String(serviceName));
    }
}

std::expected<void, AppInstanceService::Error> AppInstanceService::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::unexpected(Error::noSessionBus);
    if (!bus.registerService(QLatin1String(serviceName)))
        return std::unexpected(Error::alreadyRunning);
    if (!bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAllSlots)) {
        bus.unregisterService(QLatin1String(serviceName));
        return std::unexpected(Error::noSessionBus);
    }
    m_claimed = true;
    return {};
}

QString AppInstanceService::commandLine(const QString& option)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quorvel"));
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return QStringLiteral("quorvel ") + option;
    gchar* quoted = g_shell_quote(self.toUtf8().constData());
    const QString command = QString::fromUtf8(quoted) + QLatin1Char(' ') + option;
    g_free(quoted);
    return command;
}

AppInstanceService::Request AppInstanceService::parseArguments(const QStringList& arguments)
{
    Request request;
    const QStringList args = arguments.mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--read-selection"))
            request.readSelection = true;
        else if (a == QLatin1String("--read-text-aloud"))
            request.readTextAloud = i + 1 < args.size() ? args[++i] : QString();
        else if (a.startsWith(QLatin1String("--read-text-aloud=")))
            request.readTextAloud = a.mid(int(qstrlen("--read-text-aloud=")));
        else if (a == QLatin1String("--start-meeting-recording"))
            request.startMeetingRecording = true;
        else if (a == QLatin1String("--stop-meeting-recording"))
            request.stopMeetingRecording = true;
        else if (a == QLatin1String("--toggle-dictation"))
            request.toggleDictation = true;
        else if (a == QLatin1String("--dictation-key-down"))
            request.dictationKey = true;
        else if (a == QLatin1String("--dictation-key-up"))
            request.dictationKey = false;
        else if (a == QLatin1String("--background"))
            request.background = true;
        else if (a.startsWith(QLatin1String("halcyra:"), Qt::CaseInsensitive))
            request.urls << a;
    }
    return request;
}

std::expected<QString, QString> AppInstanceService::forward(const Request& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::unexpected(description(Error::noSessionBus));
    QString output;
    QString errorName;
    auto call = [&](const QString& method, const QVariantList& args) -> QString {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                                              QLatin1String(serviceName), method);
        message.setArguments(args);
        // Reading aloud answers once speaking has started, which may take a model load.
        const QDBusMessage reply = bus.call(message, QDBus::Block, 60000);
        errorName = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // No instance holds the name and the bus has no service file to start one.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
                return description(Error::notRunning);
            return reply.errorMessage();
        }
        if (!reply.arguments().isEmpty() && reply.arguments().first().typeId() == QMetaType::QString)
            output = reply.arguments().first().toString();
        return QString();
    };
    QStringList errors;
    for (const QString& url : request.urls)
        if (QString e = call(QStringLiteral("OpenURL"), {url}); !e.isEmpty())
            errors << e;
    if (request.readSelection)
        if (QString e = call(QStringLiteral("ReadSelection"), {QString()}); !e.isEmpty())
            errors << e;
    if (request.readTextAloud && ReadAloudLimits::isTooLong(request.readTextAloud->size()))
        errors << ReadAloudLimits::tooLongMessage(request.readTextAloud->size());
    else if (request.readTextAloud)
        if (QString e = call(QStringLiteral("ReadTextAloud"), {*request.readTextAloud}); !e.isEmpty())
            errors << e;
    if (request.startMeetingRecording)
        if (QString e = call(QStringLiteral("StartMeetingRecording"), {}); !e.isEmpty())
            errors << e;
    if (request.stopMeetingRecording)
        if (QString e = call(QStringLiteral("StopMeetingRecording"), {}); !e.isEmpty())
            errors << e;
    if (request.toggleDictation) {
        const auto launched = processStartedMs();
        QString e = launched ? call(QStringLiteral("ToggleDictationAt"), {qlonglong(*launched)}) : QString();
        // Without a start time, or to an instance from before the method came.
        if (!launched || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            e = call(QStringLiteral("ToggleDictation"), {});
        if (!e.isEmpty())
            errors << e;
    }
    if (request.dictationKey)
        if (QString e = call(QStringLiteral("DictationKey"), {*request.dictationKey}); !e.isEmpty())
            errors << e;
    if (request.isEmpty() && !request.background) // a background start leaves the window where it is
        if (QString e = call(QStringLiteral("Activate"), {}); !e.isEmpty())
            errors << e;
    errors.removeDuplicates();
    if (!errors.isEmpty())
        return std::unexpected(errors.join(QLatin1Char('\n')));
    return output;
}

void AppInstanceService::answer(const QString& error)
{
    if (!error.isEmpty() && calledFromDBus())
        sendErrorReply(QStringLiteral("com.halcyra.app.Error"), error);
}

void AppInstanceService::OpenURL(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("halcyra"), Qt::CaseInsensitive) != 0) {
        answer(QStringLiteral("Not a halcyra:// link: %1").arg(shortened(url)));
        return;
    }
    answer(openURLHandler ? openURLHandler(url) : QStringLiteral("Links are not handled yet."));
}

void AppInstanceService::answerLater(const std::function<void(std::function<void(const QString& error)>)>& work)
{
    if (!calledFromDBus()) {
        work([](const QString&) {});
        return;
    }
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    work([request, bus](const QString& error) mutable {
        bus.send(error.isEmpty() ? request.createReply() : request.createErrorReply(QStringLiteral("com.halcyra.app.Error"), error));
    });
}

std::optional<QString> AppInstanceService::refusalOfText(const QString& text, bool emptyMeansSelection)
{
    // By its length first: nothing of a text too long is looked at or copied.
    if (ReadAloudLimits::isTooLong(text.size()))
        return ReadAloudLimits::tooLongMessage(text.size());
    if (text.isEmpty() && emptyMeansSelection)
        return std::nullopt;
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return ReadAloudLimits::emptyTextMessage();
    return std::nullopt;
}

std::optional<QString> AppInstanceService::refusalOfLaunchTime(qint64 launchedAtMs, std::optional<qint64> nowMs)
{
    // A command started before boot, or later than now (a little leeway for the two clocks'
    // reading), is no launch this app can have been asked from.
    constexpr qint64 leewayMs = 5000;
    if (launchedAtMs < 0 || (nowMs && launchedAtMs > *nowMs + leewayMs))
        return QStringLiteral("%1 is not a time the command can have been started at (milliseconds since boot, at most now).")
            .arg(launchedAtMs);
    return std::nullopt;
}

std::optional<qint64> AppInstanceService::sinceBootMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void AppInstanceService::ReadSelection(const QString& text)
{
    if (const auto refusal = refusalOfText(text, true)) {
        answer(*refusal);
        return;
    }
    if (!readSelectionHandler) {
        answer(QStringLiteral("Reading aloud is not available."));
        return;
    }
    // Reading the selection waits for the other app; the caller gets its answer afterwards.
    answerLater([this, text](std::function<void(const QString&)> done) { readSelectionHandler(text, std::move(done)); });
}

void AppInstanceService::ReadTextAloud(const QString& text)
{
    if (const auto refusal = refusalOfText(text, false)) {
        answer(*refusal);
        return;
    }
    if (!readTextAloudHandler) {
        answer(QStringLiteral("Reading aloud is not available."));
        return;
    }
    // The answer waits until speaking has started.
    answerLater([this, text](std::function<void(const QString&)> done) { readTextAloudHandler(text, std::move(done)); });
}

void AppInstanceService::StartMeetingRecording()
{
    answer(startMeetingRecordingHandler ? startMeetingRecordingHandler() : QStringLiteral("Meeting recording is not available."));
}

void AppInstanceService::ToggleDictation()
{
    KeyInjectionRoute::notePressOnlyShortcutRun();
    answer(toggleDictationHandler ? toggleDictationHandler(std::nullopt) : QStringLiteral("Dictation is not available."));
}

void AppInstanceService::ToggleDictationAt(qlonglong launchedAtMs)
{
    if (const auto refusal = refusalOfLaunchTime(launchedAtMs, sinceBootMs())) {
        answer(*refusal);
        return;
    }
    // The desktop's shortcut is held while its runs keep coming: no key of the app's goes out
    // meanwhile (it would join the shortcut's modifiers).
    KeyInjectionRoute::notePressOnlyShortcutRun();
    answer(toggleDictationHandler ? toggleDictationHandler(qint64(launchedAtMs)) : QStringLiteral("Dictation is not available."));
}

std::optional<qint64> AppInstanceService::processStartedMs()
{
    // The 22nd field of /proc/self/stat, in clock ticks since boot; the command name (field 2,
    // in parentheses) may hold spaces, so fields are counted after its closing parenthesis.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    bool ok = false;
    const qint64 ticks = fields.value(19).toLongLong(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return std::nullopt;
    return ticks * 1000 / perSecond;
}

void AppInstanceService::DictationKey(bool down)
{
    answer(dictationKeyHandler ? dictationKeyHandler(down) : QStringLiteral("Dictation is not available."));
}

QString AppInstanceService::StopMeetingRecording()
{
    if (!stopMeetingRecordingHandler) {
        answer(QStringLiteral("Meeting recording is not available."));
        return {};
    }
    const auto stopped = stopMeetingRecordingHandler();
    if (!stopped) {
        answer(stopped.error());
        return {};
    }
    return *stopped;
}

void AppInstanceService::Activate() { emit activateRequested(); }

#include "moc_AppInstanceService.cpp"
