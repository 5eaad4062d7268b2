#include "Assistant/AppAutomationService.h"

#include "Base/DebugConsole.h"
#include "Assistant/AssistantFiles.h"
#include "Platform/PrivateFile.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

namespace {
void logAutomation(const QString& message, DebugConsole::LogLevel level = DebugConsole::LogLevel::info)
{
    DebugConsole::shared().log(message, level, QStringLiteral("AppAutomation"));
}

QString utcStamp(const QDateTime& d) { return d.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// One content line, folded so no physical line exceeds 75 octets (never inside a UTF-8 sequence).
QByteArray contentLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    QByteArray out;
    int lineOctets = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype len = 1;
        const uchar c = uchar(bytes[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (lineOctets + len > 75) {
            out += "\r\n ";
            lineOctets = 1;
        }
        out += bytes.mid(i, len);
        lineOctets += int(len);
        i += len;
    }
    return out + "\r\n";
}

QByteArray calendar(const QStringList& component)
{
    QByteArray out;
    for (const QString& line : QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                                           QStringLiteral("PRODID:-//Quorvel//Assistant//EN")}
                                   + component + QStringList{QStringLiteral("END:VCALENDAR")})
        out += contentLine(line);
    return out;
}
}

AppAutomationService::AppAutomationService(QString folder, Opener opener, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_opener(std::move(opener))
{
    if (m_folder.isEmpty())
        m_folder = QDir(AssistantFiles::assistantDirectoryURL()).filePath(QStringLiteral("Calendar"));
    if (!m_opener)
        m_opener = &AppAutomationService::openWithGio;
}

AppAutomationService& AppAutomationService::shared() { return SharedRegistry::get<AppAutomationService>(); }

QString AppAutomationService::escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char(';'))
            out += QStringLiteral("\\;");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("\\,");
        else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B)
                   || c == QChar(0x0C) || c == QChar(0x85))
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            continue; // other control characters are not allowed in TEXT values
        else
            out += c;
    }
    return out;
}

QByteArray AppAutomationService::eventCalendar(const QString& uid, const QDateTime& stamp, const QString& title,
                                               const QDateTime& start, const QDateTime& end, const QString& description)
{
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                      QStringLiteral("DTSTAMP:") + utcStamp(stamp), QStringLiteral("DTSTART:") + utcStamp(start),
                      QStringLiteral("DTEND:") + utcStamp(end), QStringLiteral("SUMMARY:") + escapeText(title)};
    if (!description.isEmpty())
        lines << QStringLiteral("DESCRIPTION:") + escapeText(description);
    lines << QStringLiteral("END:VEVENT");
    return calendar(lines);
}

QByteArray AppAutomationService::reminderCalendar(const QString& uid, const QDateTime& stamp, const QString& title,
                                                  const std::optional<QDateTime>& due, const QString& body)
{
    QStringList lines{QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid,
                      QStringLiteral("DTSTAMP:") + utcStamp(stamp), QStringLiteral("SUMMARY:") + escapeText(title)};
    if (due)
        lines << QStringLiteral("DUE:") + utcStamp(*due);
    if (!body.isEmpty())
        lines << QStringLiteral("DESCRIPTION:") + escapeText(body);
    lines << QStringLiteral("STATUS:NEEDS-ACTION") << QStringLiteral("END:VTODO");
    return calendar(lines);
}

void AppAutomationService::createCalendarEvent(const QString& title, const QDateTime& start, const QDateTime& end,
                                               const QString& description, Done done)
{
    logAutomation(QStringLiteral("Creating calendar event (title of %1 characters)").arg(title.size()));
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@quorvel");
    writeAndOpen(QStringLiteral("Calendar event"),
                 eventCalendar(uid, QDateTime::currentDateTimeUtc(), title, start, end, description), std::move(done));
}

void AppAutomationService::createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& body, Done done)
{
    logAutomation(QStringLiteral("Creating reminder (title of %1 characters)").arg(title.size()));
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@quorvel");
    writeAndOpen(QStringLiteral("Reminder"), reminderCalendar(uid, QDateTime::currentDateTimeUtc(), title, due, body),
                 std::move(done));
}

void AppAutomationService::writeAndOpen(const QString& kind, const QByteArray& calendar, Done done)
{
    if (auto made = AssistantFiles::ensurePrivateDirectory(m_folder); !made) {
        logAutomation(kind + QStringLiteral(" not created: ") + made.error(), DebugConsole::LogLevel::warning);
        return done(false);
    }
    // Calendar apps import a file when it is opened; older hand-overs are of no further use.
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& old : QDir(m_folder).entryInfoList({QStringLiteral("*.ics")}, QDir::Files))
        if (old.lastModified().toUTC() < dayAgo)
            QFile::remove(old.absoluteFilePath());
    const QString path = QDir(m_folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ics"));
    if (!PrivateFile::write(path, calendar)) {
        logAutomation(kind + QStringLiteral(" not created: the calendar file could not be written"), DebugConsole::LogLevel::warning);
        return done(false);
    }
    m_opener(path, [kind, done = std::move(done)](bool ok) {
        if (ok)
            logAutomation(kind + QStringLiteral(" created"));
        else
            logAutomation(kind + QStringLiteral(" not created: no app opens calendar files on this desktop"),
                          DebugConsole::LogLevel::warning);
        done(ok);
    });
}

void AppAutomationService::openURL(const QString& url, Done done) { m_opener(url, std::move(done)); }

void AppAutomationService::openWithGio(const QString& target, Done done)
{
    auto* process = new QProcess();
    process->setProgram(QStringLiteral("gio"));
    process->setArguments({QStringLiteral("open"), target});
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto once = std::make_shared<Done>(std::move(done));
    QObject::connect(process, &QProcess::finished, process, [process, once](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (*once)
            std::exchange(*once, nullptr)(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, once](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (*once)
            std::exchange(*once, nullptr)(false);
    });
    process->start();
}

#include "moc_AppAutomationService.cpp"
