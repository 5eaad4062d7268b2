#pragma once
// What the two files of the shell-line rating share: ShellCommandSafety.cpp reads lines and
// commands (quotes, variables, redirections, the safe kind), ShellProgramRating.cpp rates one
// program with its words (wrappers, code runners, options that carry commands or write files).
// Not for use outside them.

#include "Assistant/ShellCommandSafety.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace ShellRating {

using Level = ShellCommandSafety::Level;

inline Level worse(Level a, Level b) { return int(a) >= int(b) ? a : b; }

inline constexpr int kMaxDepth = 6;          ///< lines inside lines (sh -c, $(...), code, ...)
inline constexpr int kMaxWrappers = 8;       ///< wrappers around wrappers
inline constexpr qsizetype kEveryWord = 64;  ///< a wrapper's words tried one by one as its command, up to this many
inline constexpr int kCandidates = 3;        ///< else: the first few words that can be its command
inline constexpr qint64 kWorkBudget = 4'000'000;
/// The lines wrappers' words make when joined (ssh host a b, watch a b), read in one rating.
inline constexpr qsizetype kJoinedLines = ShellCommandSafety::maxLineLength;

struct Arg {
    QString value;             ///< variables filled in where they are known, else as written
    bool known = true;         ///< false: an expansion only the running line knows
    bool substitution = false; ///< made by a command substitution
};

struct Context {
    QString workingFolder, home;
    QHash<QString, QString> variables; ///< literal assignments made earlier in the line
    std::optional<QString> ifs = QStringLiteral(" \t\n"); ///< none: set to what only the running line knows
    int depth = 0, wrappers = 0;
    /// Rating the words after a wrapper's options one by one as its command, in case its options
    /// were misread: a word that names no known program is then no sign of anything.
    bool guessing = false;
    bool sawDownloader = false;
    bool sawCodeRunner = false; ///< a shell or interpreter is started somewhere
    qint64 work = 0;
    qsizetype joined = 0; ///< characters of joined wrapper lines read so far
    QHash<QString, Level> lines; ///< the lines inside the line already rated

    bool spend(qint64 units)
    {
        work += units;
        return work <= kWorkBudget;
    }
    /// The budget is spent: the line is blocked, and nothing more needs reading.
    bool exhausted() const { return work > kWorkBudget; }
    /// The path a word names: "~", "$HOME" and relative paths resolved, cleaned.
    QString absolute(const QString& value) const
    {
        QString v = value;
        for (const char* prefix : {"$HOME", "${HOME}", "~"})
            if (v == QLatin1String(prefix) || v.startsWith(QLatin1String(prefix) + QLatin1Char('/')))
                v = home + v.mid(int(qstrlen(prefix)));
        return QDir::cleanPath(QDir::isAbsolutePath(v) ? v : workingFolder + QLatin1Char('/') + v);
    }
};

// ---- words and paths (ShellProgramRating.cpp)

QString baseName(const QString& program);
/// NAME= at the start of a text.
bool isAssignment(const QString& text);
/// -r, -rf, -Rv, --recursive.
bool isRecursiveFlag(const QString& word);
/// A target whose removal takes the whole system, the home folder or the working folder.
bool isWideTarget(const QString& word);
bool isHarmlessWriteTarget(const QString& target);
/// A file whose writing destroys a disk or changes the system.
bool isSystemPath(const QString& path);
/// Writing `target`: moderate when harmless (/dev/null), blocked for the system's files and the
/// startup files, else risky.
Level writeTarget(const QString& target, Context& context);

// ---- the way between the two files

/// A line inside the line (a shell's -c code, a substitution, a command in an option...),
/// rated in the same context, at most `kMaxDepth` deep (ShellCommandSafety.cpp).
Level nested(const QString& line, Context& context);
/// One command from its program on; `piped`: its standard input comes from another command,
/// a here-document or a here-string (ShellProgramRating.cpp).
Level rateInvocation(QList<Arg> words, bool piped, Context& context);
/// A variable's value that some program runs as a command (PAGER, GIT_SSH_COMMAND,
/// LESS='+!...') (ShellProgramRating.cpp).
Level commandValue(const QString& value, Context& context);
/// trap, socat, the database shells, ftp clients, D-Bus tools: programs whose arguments hold
/// commands of their own that reach a shell or the system; none for other programs
/// (ShellCodeInArguments.cpp).
std::optional<Level> rateCodeInArguments(const QString& name, const QList<Arg>& args, qsizetype start, Context& context);

}
