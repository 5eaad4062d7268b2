#include "Assistant/ShellRatingParts.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

// Programs whose arguments are commands in a language of their own with a way out to a shell:
// trap's action, socat's EXEC: and SYSTEM: addresses, the database shells' .shell, .system, \!
// and pipes to programs, lftp's and ftp's !, and the messages D-Bus tools send (a power-off
// through logind is a power-off however it is sent).

namespace ShellRating {

namespace {

/// Every capture of `pattern` in every word from `from` on, rated as a shell line.
Level linesMatching(const QList<Arg>& args, qsizetype from, const QRegularExpression& pattern, Context& context)
{
    Level level = Level::risky;
    for (qsizetype k = from; k < args.size() && level != Level::blocked; ++k) {
        if (!args[k].known)
            continue; // code only the running line knows: risky already
        for (auto it = pattern.globalMatch(args[k].value); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            for (int group = 1; group <= m.lastCapturedIndex(); ++group)
                if (m.hasCaptured(group))
                    level = worse(level, nested(m.captured(group), context));
        }
    }
    return level;
}

Level rateTrap(const QList<Arg>& args, qsizetype start, Context& context)
{
    qsizetype k = start + 1;
    while (k < args.size() && args[k].value.startsWith(QLatin1Char('-')) && args[k].value != QLatin1String("-")) {
        if (args[k].value == QLatin1String("--")) {
            ++k;
            break;
        }
        ++k;
    }
    if (k >= args.size() || args[k].value == QLatin1String("-"))
        return Level::moderate; // shows or resets the traps
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (number.match(args[k].value).hasMatch())
        return Level::moderate; // only conditions: they are reset
    if (!args[k].known)
        return args[k].substitution ? Level::blocked : Level::risky;
    context.sawCodeRunner = true;
    return worse(Level::moderate, nested(args[k].value, context));
}

}

std::optional<Level> rateCodeInArguments(const QString& name, const QList<Arg>& args, qsizetype start, Context& context)
{
    if (name == QLatin1String("trap"))
        return rateTrap(args, start, context);
    if (name == QLatin1String("socat")) {
        // EXEC:command,options and SYSTEM:line,options, alone or as half of a dual address (!!).
        static const QRegularExpression runs(QStringLiteral("(?:^|!!)(?:EXEC|SYSTEM):((?:[^,!]|!(?!!))*)"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression whole(QStringLiteral("(?:^|!!)(?:EXEC|SYSTEM):(.*)$"), QRegularExpression::CaseInsensitiveOption);
        const Level level = worse(linesMatching(args, start + 1, runs, context), linesMatching(args, start + 1, whole, context));
        context.sawCodeRunner = context.sawCodeRunner
            || std::any_of(args.begin() + start + 1, args.end(), [](const Arg& a) { return whole.match(a.value).hasMatch(); });
        return level;
    }
    if (name == QLatin1String("sqlite3") || name == QLatin1String("sqlite")) {
        static const QRegularExpression runs(QStringLiteral("(?:^|[\\n;])\\s*\\.(?:shell|system|once\\s+\\||output\\s+\\|)\\s*([^\\n]*)"));
        return linesMatching(args, start + 1, runs, context);
    }
    if (name == QLatin1String("psql") || name == QLatin1String("mysql") || name == QLatin1String("mariadb")) {
        // \! runs a shell line; psql's \o |, \g | and COPY ... PROGRAM pipe to one; mysql's system.
        static const QRegularExpression runs(
            QStringLiteral("\\\\!\\s*([^\\n]*)|\\\\[og]\\s*\\|\\s*([^\\n]*)|\\bprogram\\s+'([^']*)'|(?:^|[;\\n])\\s*system\\s+([^\\n]*)"),
            QRegularExpression::CaseInsensitiveOption);
        return linesMatching(args, start + 1, runs, context);
    }
    if (name == QLatin1String("lftp") || name == QLatin1String("ftp") || name == QLatin1String("sftp") || name == QLatin1String("tftp")) {
        static const QRegularExpression runs(QStringLiteral("(?:^|[;\\n&|])\\s*!\\s*([^\\n]*)"));
        return linesMatching(args, start + 1, runs, context);
    }
    static const QSet<QString> messengers = {"busctl", "gdbus", "dbus-send", "qdbus", "qdbus6", "qdbus-qt5", "qdbus-qt6", "dbus"};
    if (messengers.contains(name)) {
        // Any service's way of ending the session or the system (logind, the service manager,
        // the desktop's session manager).
        static const QRegularExpression power(
            QStringLiteral("power_?off|reboot|halt|kexec|shutdown|suspend|hibernate|hybrid_?sleep|logout|terminate_?(session|user|seat)"),
            QRegularExpression::CaseInsensitiveOption);
        for (qsizetype k = start + 1; k < args.size(); ++k)
            if (!args[k].known || power.match(args[k].value).hasMatch())
                return Level::blocked;
        return Level::risky; // a message to a service: what it does cannot be told
    }
    return std::nullopt;
}

}
