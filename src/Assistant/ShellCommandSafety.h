#pragma once
// How dangerous a shell line is, read whole before anything runs it. The rating decides
// consent: only `safe` may run without the user pressing Run, and only when the user allows
// safe commands to run at once; `blocked` never runs.
//
// Safe is a short allow-list of read-only programs (ls, pwd, df, ...) used as ONE simple command:
// no operator (; & | && ||), no substitution ($ or backtick), no redirection (< >), no line break,
// no quoting tricks. Blocked looks at every word of the line, unquoted: privilege changes (sudo,
// su, doas), recursive or root-wide removal, disk formatting and raw writes, power-off, and a
// download or any other text piped into a shell. What is neither is risky when it names a
// program that changes or deletes things, else moderate.

#include <QString>
#include <QStringList>

class ShellCommandSafety {
public:
    enum class Level { safe, moderate, risky, blocked };

    static Level rate(const QString& line);
    /// "Safe", "Moderate", "Risky", "Blocked".
    static QString displayName(Level level);
    /// The program the line starts with (for logs: the line itself is never logged).
    static QString program(const QString& line);
    /// The words of the line with quotes and backslashes taken out and the operators,
    /// parentheses and backticks as separators.
    static QStringList words(const QString& line);
};
