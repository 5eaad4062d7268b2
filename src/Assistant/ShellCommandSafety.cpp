#include "Assistant/ShellCommandSafety.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || QStringLiteral(";&|()`<>{}").contains(c);
}

/// Programs that are safe alone, with any arguments: none of their options writes or runs
/// another program.
const QSet<QString>& readOnlyPrograms()
{
    static const QSet<QString> set = {"ls", "pwd", "df", "du", "whoami", "id", "uptime", "uname", "free", "cal",
                                      "which", "wc", "head", "tail", "cat", "file", "stat", "echo", "ps", "lsblk",
                                      "nproc", "arch", "groups", "tty", "locale", "lscpu"};
    return set;
}

const QSet<QString>& blockedPrograms()
{
    static const QSet<QString> set = {"sudo", "su", "doas", "pkexec", "shred", "wipefs", "fdisk", "sfdisk", "cfdisk",
                                      "parted", "mkswap", "shutdown", "reboot", "halt", "poweroff", "init", "telinit",
                                      "userdel", "passwd", "visudo", "chpasswd"};
    return set;
}

const QSet<QString>& shells()
{
    static const QSet<QString> set = {"sh", "bash", "zsh", "dash", "ksh", "fish", "csh", "tcsh", "python", "python3",
                                      "perl", "ruby", "node", "/bin/sh", "/bin/bash", "/usr/bin/bash", "/usr/bin/sh"};
    return set;
}

const QSet<QString>& changingPrograms()
{
    static const QSet<QString> set = {"rm", "rmdir", "mv", "cp", "dd", "chmod", "chown", "chgrp", "kill", "pkill",
                                      "killall", "truncate", "ln", "git", "curl", "wget", "ssh", "scp", "rsync",
                                      "apt", "apt-get", "dpkg", "pip", "pip3", "npm", "systemctl", "crontab", "eval",
                                      "exec", "xargs", "find", "sed", "tee", "mount", "umount", "env", "nohup", "tar",
                                      "unzip", "gio", "xdg-open", "docker", "make", "service", "ip", "iptables"};
    return set;
}

bool isRecursiveFlag(const QString& word)
{
    static const QRegularExpression shortFlags(QStringLiteral("^-[A-Za-z]*[rR][A-Za-z]*$"));
    return word == QLatin1String("--recursive") || shortFlags.match(word).hasMatch();
}

bool isRootWideTarget(const QString& word)
{
    return word == QLatin1String("/") || word == QLatin1String("/*") || word == QLatin1String("~")
        || word == QLatin1String("~/") || word == QLatin1String("*") || word == QLatin1String("$HOME")
        || word == QLatin1String("--no-preserve-root");
}

struct Word {
    QString text;
    bool startsCommand = false; ///< first word after the line's start, an operator, a parenthesis or a backtick
};

/// The line's words, unquoted, with the shell's operators, parentheses, backticks, redirections
/// and `$` as separators.
QList<Word> lex(const QString& line)
{
    QList<Word> out;
    QString current;
    bool atCommandStart = true;
    QChar quote;
    auto flush = [&] {
        if (current.isEmpty())
            return;
        out.append({current, atCommandStart});
        atCommandStart = false;
        current.clear();
    };
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < line.size())
                current += line.at(++i);
            continue;
        }
        if (isSeparator(c) || c == QLatin1Char('$')) {
            flush();
            if (!c.isSpace() && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('$'))
                atCommandStart = true;
            continue;
        }
        current += c;
    }
    flush();
    return out;
}

/// The program names of the line: the first word of each command it chains, pipes or nests
/// (an assignment before the program, "A=1 ls", is not the program).
QStringList commandWords(const QString& line)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    QStringList out;
    bool expectProgram = false;
    for (const Word& w : lex(line)) {
        expectProgram = expectProgram || w.startsCommand;
        if (!expectProgram || assignment.match(w.text).hasMatch())
            continue;
        out << w.text;
        expectProgram = false;
    }
    return out;
}

QString baseName(const QString& program)
{
    return program.section(QLatin1Char('/'), -1);
}

}

QStringList ShellCommandSafety::words(const QString& line)
{
    QStringList out;
    for (const Word& w : lex(line))
        out << w.text;
    return out;
}

QString ShellCommandSafety::program(const QString& line)
{
    const QStringList programs = commandWords(line);
    return programs.isEmpty() ? QString() : baseName(programs.first());
}

ShellCommandSafety::Level ShellCommandSafety::rate(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return Level::blocked;
    const QStringList all = words(trimmed);
    const QStringList programs = commandWords(trimmed);
    QSet<QString> programNames;
    for (const QString& p : programs)
        programNames.insert(baseName(p));
    QSet<QString> wordNames;
    for (const QString& w : all)
        wordNames.insert(baseName(w));
    // Also the raw runs of name characters, so that a program inside quotes or a substitution
    // ("$(curl ...)") counts as well.
    for (const QString& w : trimmed.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./+-]+")), Qt::SkipEmptyParts))
        wordNames.insert(baseName(w));

    // ---- blocked: looked for in every word, so that a nested or chained use counts too ------
    for (const QString& w : wordNames)
        if (blockedPrograms().contains(w) || w.startsWith(QLatin1String("mkfs")))
            return Level::blocked;
    if (wordNames.contains(QStringLiteral("rm")) || wordNames.contains(QStringLiteral("chmod"))
        || wordNames.contains(QStringLiteral("chown"))) {
        for (const QString& w : all)
            if (isRecursiveFlag(w) || isRootWideTarget(w))
                return Level::blocked;
    }
    if (wordNames.contains(QStringLiteral("dd")))
        for (const QString& w : all)
            if (w.startsWith(QLatin1String("of=/dev/")))
                return Level::blocked;
    // Raw writes to devices and system folders.
    static const QRegularExpression deviceWrite(QStringLiteral(">\\s*/(dev/(sd|nvme|hd|vd|mmcblk)|etc/|boot/|usr/|bin/|sbin/|lib)"));
    if (deviceWrite.match(trimmed).hasMatch())
        return Level::blocked;
    // Anything piped into a shell or an interpreter (a download above all).
    static const QRegularExpression pipeToShell(QStringLiteral("\\|\\s*(\\S*/)?(sh|bash|zsh|dash|ksh|fish|python3?|perl|ruby|node)\\b"));
    if (pipeToShell.match(trimmed).hasMatch())
        return Level::blocked;
    // Shell code fetched and run: sh -c "$(curl ...)", bash <(wget ...).
    if ((wordNames.contains(QStringLiteral("curl")) || wordNames.contains(QStringLiteral("wget")))
        && std::any_of(programNames.begin(), programNames.end(), [](const QString& p) { return shells().contains(p); }))
        return Level::blocked;
    // The fork bomb and its relatives.
    if (trimmed.contains(QLatin1String(":(){")) || trimmed.contains(QLatin1String(":|:")))
        return Level::blocked;

    // ---- safe: one plain read-only command --------------------------------------------------
    static const QRegularExpression special(QStringLiteral("[;&|<>`$\\n\\r\\\\'\"(){}*?\\[\\]~!#]"));
    const bool plain = !special.match(trimmed).hasMatch();
    if (plain && programs.size() == 1) {
        const QStringList parts = trimmed.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
        const QString name = parts.first();
        bool argumentsHarmless = true;
        // date can set the clock; every other listed program only reads.
        if (name == QLatin1String("date"))
            argumentsHarmless = std::all_of(parts.begin() + 1, parts.end(), [](const QString& a) { return a.startsWith(QLatin1Char('+')); });
        if ((readOnlyPrograms().contains(name) || name == QLatin1String("date")) && argumentsHarmless)
            return Level::safe;
    }

    // ---- risky or moderate ---------------------------------------------------------------------
    for (const QString& p : programNames)
        if (changingPrograms().contains(p) || shells().contains(p))
            return Level::risky;
    if (trimmed.contains(QLatin1Char('>')))
        return Level::risky; // writes a file
    return Level::moderate;
}

QString ShellCommandSafety::displayName(Level level)
{
    switch (level) {
    case Level::safe: return QStringLiteral("Safe");
    case Level::moderate: return QStringLiteral("Moderate");
    case Level::risky: return QStringLiteral("Risky");
    case Level::blocked: return QStringLiteral("Blocked");
    }
    return {};
}
