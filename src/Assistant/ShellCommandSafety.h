#pragma once
// How dangerous a shell line is, read whole before anything runs it. The rating decides
// consent: only `safe` may run without the user pressing Run, and only when the user allows
// safe commands to run at once; `blocked` never runs.
//
// The line is read the way a POSIX shell reads it: quotes, backslashes and ANSI-C quoting
// ($'\x72m' is "rm") are taken out, command and process substitutions are read as lines of
// their own, and variables assigned earlier in the line are filled in ("x=r; ${x}m").
//
// Safe is narrow on purpose: every command is one of a short allow-list of read-only programs
// (ls, pwd, df, cat, ...), called by its bare name, and every word is a plain literal: no
// expansion ($, backticks, $'...', a tilde, braces, a glob that could reach beyond the working
// folder or produce an option), no assignment, no redirection, no option that writes or runs
// another program (-delete, -exec, -C, -o, --output, ...), no device or kernel path. Such
// commands may be chained with | ; && || only among themselves. Anything else is at least
// moderate.
//
// Blocked sees through wrappers (sh/bash/zsh/dash -c, env, timeout, nice, nohup, xargs, sudo,
// command, exec, eval, watch, find -exec, ...): privilege changes, recursive or root-wide
// removal, disk formatting and raw writes, power-off, anything piped or fed into a shell or an
// interpreter, shell code fetched and run. What is neither is risky when it names a program
// that changes or deletes things (or one that cannot be told before it runs), else moderate.

#include <QString>

class ShellCommandSafety {
public:
    enum class Level { safe, moderate, risky, blocked };

    /// `workingFolder` is where the line runs (relative paths are read against it); empty: the
    /// home folder.
    static Level rate(const QString& line, const QString& workingFolder = QString());
    /// "Safe", "Moderate", "Risky", "Blocked".
    static QString displayName(Level level);
    /// The program the line starts with, unquoted (for logs: the line itself is never logged).
    static QString program(const QString& line);
};
