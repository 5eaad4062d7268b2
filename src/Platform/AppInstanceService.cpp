#include "Platform/AppInstanceService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

QString AppInstanceService::description(Error error)
{
    switch (error) {
    case Error::noSessionBus: return QStringLiteral("The D-Bus session bus is not available.");
    case Error::alreadyRunning: return QStringLiteral("Quorvel is already running.");
    case Error::forwardFailed: return QStringLiteral("The running Quorvel did not accept the request.");
    }
    return {};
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

AppInstanceService::Request AppInstanceService::parseArguments(const QStringList& arguments)
{
    Request request;
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("--read-selection"))
            request.readSelection = true;
        else if (a.startsWith(QLatin1String("halcyra:"), Qt::CaseInsensitive))
            request.urls << a;
    }
    return request;
}

std::expected<void, QString> AppInstanceService::forward(const Request& request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::unexpected(description(Error::noSessionBus));
    auto call = [&](const QString& method, const QVariantList& args) -> QString {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                                              QLatin1String(serviceName), method);
        message.setArguments(args);
        const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    };
    QStringList errors;
    for (const QString& url : request.urls)
        if (QString e = call(QStringLiteral("OpenURL"), {url}); !e.isEmpty())
            errors << e;
    if (request.readSelection)
        if (QString e = call(QStringLiteral("ReadSelection"), {QString()}); !e.isEmpty())
            errors << e;
    if (request.isEmpty())
        if (QString e = call(QStringLiteral("Activate"), {}); !e.isEmpty())
            errors << e;
    if (!errors.isEmpty())
        return std::unexpected(errors.join(QLatin1Char('\n')));
    return {};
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
        answer(QStringLiteral("Not a halcyra:// link: %1").arg(url));
        return;
    }
    answer(openURLHandler ? openURLHandler(url) : QStringLiteral("Links are not handled yet."));
}

void AppInstanceService::ReadSelection(const QString& text)
{
    if (!readSelectionHandler) {
        answer(QStringLiteral("Reading aloud is not available."));
        return;
    }
    if (!calledFromDBus()) {
        readSelectionHandler(text, [](const QString&) {});
        return;
    }
    // Reading the selection waits for the other app; the caller gets its answer afterwards.
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    readSelectionHandler(text, [request, bus](const QString& error) mutable {
        bus.send(error.isEmpty() ? request.createReply() : request.createErrorReply(QStringLiteral("com.halcyra.app.Error"), error));
    });
}

void AppInstanceService::ReadTextAloud(const QString& text)
{
    answer(readTextAloudHandler ? readTextAloudHandler(text) : QStringLiteral("Reading aloud is not available."));
}

void AppInstanceService::StartMeetingRecording()
{
    answer(startMeetingRecordingHandler ? startMeetingRecordingHandler() : QStringLiteral("Meeting recording is not available."));
}

void AppInstanceService::StopMeetingRecording()
{
    answer(stopMeetingRecordingHandler ? stopMeetingRecordingHandler() : QStringLiteral("Meeting recording is not available."));
}

void AppInstanceService::Activate() { emit activateRequested(); }
