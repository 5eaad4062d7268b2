#include "Relay/AppLauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace AppLauncher {

QString description(Error error)
{
    switch (error) {
    case Error::appNotFound:
        return QStringLiteral("Quorvel is not installed for this user: no desktop entry was found.");
    case Error::unsupportedPlatform:
        return QStringLiteral("Quorvel cannot be started on this system.");
    }
    return QString();
}

std::optional<QString> findDesktopEntry()
{
    QStringList roots;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    roots << dataHome;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            roots << dir;
    for (const QString& root : roots)
        for (const char* name : {"quorvel.desktop", "com.halcyra.app.desktop"}) {
            const QString path = root + QStringLiteral("/applications/") + QLatin1String(name);
            if (QFileInfo(path).isFile())
                return path;
        }
    return std::nullopt;
}

QString execLine(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Exec"))
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

QStringList execArguments(const QString& exec)
{
    // The value's own escapes first (\s, \n, \t, \r, \\), then the argument quoting.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec[i + 1];
            if (next == QLatin1Char('s')) { value += QLatin1Char(' '); ++i; continue; }
            if (next == QLatin1Char('n')) { value += QLatin1Char('\n'); ++i; continue; }
            if (next == QLatin1Char('t')) { value += QLatin1Char('\t'); ++i; continue; }
            if (next == QLatin1Char('r')) { value += QLatin1Char('\r'); ++i; continue; }
            if (next == QLatin1Char('\\')) { value += QLatin1Char('\\'); ++i; continue; }
        }
        value += exec[i];
    }
    QStringList arguments;
    QString current;
    bool started = false;
    bool quoted = false;
    bool fieldCodeOnly = true; // an unquoted argument that is just a field code is dropped
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < value.size()) {
                current += value[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            started = true;
            fieldCodeOnly = false;
        } else if (c.isSpace()) {
            if (started && !(fieldCodeOnly && current.isEmpty()))
                arguments << current;
            current.clear();
            started = false;
            fieldCodeOnly = true;
        } else if (c == QLatin1Char('%') && i + 1 < value.size()) {
            const QChar code = value[++i];
            started = true;
            if (code == QLatin1Char('%')) {
                current += QLatin1Char('%');
                fieldCodeOnly = false;
            }
            // every other field code stands for nothing here: no files or links are passed
        } else {
            current += c;
            started = true;
            fieldCodeOnly = false;
        }
    }
    if (started && !(fieldCodeOnly && current.isEmpty()))
        arguments << current;
    return arguments;
}

bool startThroughSessionBus(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("com.halcyra.app");
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!activatable.isValid() || !activatable.value().contains(name))
        return false;
    // The reply comes once the app owns its name, which the relay learns from the port file.
    QDBusMessage start = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
    start.setArguments({name, 0u});
    return bus.send(start);
}

std::expected<void, Error> launch()
{
    if (startThroughSessionBus(QDBusConnection::sessionBus()))
        return {};
    const auto entry = findDesktopEntry();
    if (!entry)
        return std::unexpected(Error::appNotFound);
    QStringList arguments = execArguments(execLine(*entry));
    if (arguments.isEmpty())
        return std::unexpected(Error::appNotFound);
    const QString program = arguments.takeFirst();
    arguments << QLatin1String(backgroundFlag);
    // The app must not write into the MCP stream on our standard output, nor read our input.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The outcome is not awaited: the relay waits for the app's port file instead.
    process.startDetached();
    return {};
}

}
