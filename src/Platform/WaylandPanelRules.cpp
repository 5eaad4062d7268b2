#include "Platform/WaylandPanelRules.h"

#include "Platform/DesktopSession.h"
#include "Platform/DesktopWaits.h"
#include "Platform/PlasmaPanelSurface.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandFrontApp.h"

#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>
#include <atomic>

namespace WaylandPanelRules {
namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("PanelRules"), message); }

std::atomic<bool> installed{false};
std::atomic<bool> inPlace{false};

QMutex placedLock;
QHash<QString, QPoint>& placed()
{
    static QHash<QString, QPoint> positions;
    return positions;
}

/// sway's criteria for the windows of one title (or, empty, of every panel). A panel's title is
/// "Quorvel panel " and a plain word: nothing in it means anything to a pattern or a quote.
QString criteria(const QString& panelTitle)
{
    return QStringLiteral("[title=\"^%1\"]").arg(panelTitle.isEmpty() ? QStringLiteral("Quorvel panel ") : panelTitle + QLatin1Char('$'));
}

bool plainTitle(const QString& panelTitle)
{
    static const QRegularExpression plain(QStringLiteral("^Quorvel panel [A-Za-z0-9_-]+$"));
    return plain.match(panelTitle).hasMatch();
}

/// KDE Plasma's session, where the panels take its shell's role instead of rules.
bool onPlasma()
{
    const DesktopSession& session = DesktopSession::current();
    return session.isWayland() && session.compositor == DesktopSession::Compositor::kde && session.swaySocket.isEmpty();
}

void runInBackground(QString command, std::function<void(bool)> then = {})
{
    const QString socket = DesktopSession::current().swaySocket;
    DesktopWaits::pool().start([socket, command = std::move(command), then = std::move(then)] {
        const bool ok = runSwayCommand(socket, command);
        if (then)
            then(ok);
    });
}

/// The rules that keep every panel floating, sticky and off the focus (`again`: after sway
/// reloaded its configuration).
void sendRules(bool again)
{
    const QString all = criteria(QString());
    // One rule per command: sway splits a command list at every comma, so the part of a rule
    // after one would run at once, on whatever window has the focus (or fail with none).
    runInBackground(QStringLiteral("no_focus %1; for_window %1 floating enable; for_window %1 sticky enable").arg(all), [again](bool ok) {
        inPlace = ok;
        if (again)
            log(ok ? QStringLiteral("Panel rules sent again: the compositor reloaded its configuration")
                   : QStringLiteral("The compositor reloaded its configuration and did not take the panel rules again: panels show only while Quorvel is active"));
        else
            log(ok ? QStringLiteral("Panels float without the focus (compositor rules in place)")
                   : QStringLiteral("The compositor did not take the panel rules: panels show only while Quorvel is active"));
    });
}
}

namespace {
/// One request over sway's IPC socket (its i3-compatible framing) and the payload of its answer.
std::optional<QByteArray> swayRequest(const QString& socket, quint32 type, const QByteArray& payload, int timeoutMs)
{
    QLocalSocket ipc;
    ipc.connectToServer(socket);
    if (!ipc.waitForConnected(timeoutMs))
        return std::nullopt;
    QByteArray message("i3-ipc");
    quint32 header[2] = {qToLittleEndian(quint32(payload.size())), qToLittleEndian(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    ipc.write(message);
    if (!ipc.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QByteArray reply;
    while (reply.size() < 14 || reply.size() < 14 + qsizetype(qFromLittleEndian<quint32>(reply.constData() + 6))) {
        if (!ipc.waitForReadyRead(timeoutMs))
            return std::nullopt;
        reply += ipc.readAll();
    }
    return reply.mid(14);
}
}

bool runSwayCommand(const QString& socket, const QString& command, int timeoutMs)
{
    const std::optional<QByteArray> reply = swayRequest(socket, 0 /* RUN_COMMAND */, command.toUtf8(), timeoutMs);
    if (!reply)
        return false;
    const QJsonArray results = QJsonDocument::fromJson(*reply).array();
    if (results.isEmpty())
        return false;
    for (const QJsonValue& r : results)
        if (!r.toObject().value(QStringLiteral("success")).toBool())
            return false;
    return true;
}

std::optional<QString> readSwayConfig(const QString& socket, int timeoutMs)
{
    const std::optional<QByteArray> reply = swayRequest(socket, 9 /* GET_CONFIG */, {}, timeoutMs);
    if (!reply)
        return std::nullopt;
    const QJsonValue config = QJsonDocument::fromJson(*reply).object().value(QStringLiteral("config"));
    if (!config.isString())
        return std::nullopt;
    return config.toString();
}

bool mayShow()
{
    if (!DesktopSession::current().isWayland())
        return true;
    return rulesInPlace() || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString title(const QString& name) { return QStringLiteral("Quorvel panel ") + name; }

bool install()
{
    if (onPlasma()) {
        if (!PlasmaPanelSurface::start())
            return false;
        // The shell's announcement comes with the compositor's next answer: said once it has.
        QTimer::singleShot(2000, qApp, [] {
            if (!PlasmaPanelSurface::available())
                log(QStringLiteral("The desktop offers no shell for panels: panels show only while Quorvel is active"));
        });
        return true;
    }
    const DesktopSession& session = DesktopSession::current();
    if (!session.isWayland() || session.swaySocket.isEmpty())
        return false;
    if (installed.exchange(true))
        return true;
    sendRules(false);
    WaylandFrontApp::instance().start(); // its IPC connection says when sway reloads
    // sway forgets the rules sent at run time when it reloads its configuration (as the user
    // does after adding our key lines): they go again, and so does each panel's place.
    QObject::connect(&WaylandFrontApp::instance(), &WaylandFrontApp::compositorReloaded, qApp, [] {
        {
            QMutexLocker guard(&placedLock);
            placed().clear();
        }
        sendRules(true);
    });
    return true;
}

bool rulesInPlace()
{
    if (onPlasma())
        return PlasmaPanelSurface::available();
    return inPlace.load();
}

void attach(QWindow* window, QPoint topLeft)
{
    if (onPlasma())
        PlasmaPanelSurface::attach(window, topLeft);
}

void place(const QString& panelTitle, QPoint topLeft)
{
    if (!inPlace.load() || !plainTitle(panelTitle)) // sway's rules
        return;
    const QString which = criteria(panelTitle);
    const QString move = QStringLiteral("move absolute position %1 %2").arg(topLeft.x()).arg(topLeft.y());
    QString command = QStringLiteral("%1 %2").arg(which, move);
    {
        QMutexLocker guard(&placedLock);
        // A rule for each new place: it places the panel again whenever it maps.
        if (placed().value(panelTitle, QPoint(-1, -1)) != topLeft) {
            placed().insert(panelTitle, topLeft);
            command = QStringLiteral("for_window %1 %2; ").arg(which, move) + command;
        }
    }
    // The window may not be there yet (it maps after this): then only the rule counts.
    runInBackground(command);
}
} // namespace WaylandPanelRules
