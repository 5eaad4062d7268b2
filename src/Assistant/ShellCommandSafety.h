#pragma once
// How dangerous a shell line is, read whole before anything runs it. The rating decides
// consent: only `safe` may run without the user pressing Run, and only when the user allows
// safe commands to run at once; `blocked` never runs.
//
// The line is read the way a POSIX shell reads it (ShellLineReader): quotes, backslashes and
// ANSI-C quoting are taken out, command and process substitutions are read as lines of their
// own, and variables assigned earlier in the line are filled in and split at IFS as the shell
// splits them ("x=r; ${x}m", "IFS=_; x=rm_-rf_~; $x").
//
// Safe is narrow on purpose: every command is one of a short allow-list of read-only programs
// (ls, pwd, df, cat, ...), called by its bare name, and every word is a plain literal: no
// expansion, no assignment, no redirection, no option that writes or runs another program, and
// every path it can read, also inside an option (--opt=PATH, -fPATH), a plain file or folder:
// nothing under /dev, /proc, /sys or /run, no FIFO, socket or device, however a link or ".."
// leads there. Such commands may be chained with | ; && || only among themselves. Anything
// else is at least moderate.
//
// A program that runs something it is given is rated by what it would run, and never better
// than risky when that cannot be told: shells and interpreters with code (python3 -c, perl -e,
// awk 'program': the shell lines in their strings), editors and pagers with commands (vim -c,
// less +'!...'), wrappers and runners of another command (env, timeout, nice, setsid, xargs,
// find -exec, script -c, unshare, nsenter, systemd-run, ssh, terminals, ...), options that
// carry a command (git -c core.pager=..., tar --to-command, man -P, rsync -e), variables that
// carry one (PAGER=..., GIT_SSH_COMMAND=...), schedulers (at, batch, crontab), a program named by
// a word only the running line knows, and code handed to a program that runs it: a trap's
// action, socat's EXEC: and SYSTEM:, the database shells' .shell, .system and \!, an ftp
// client's !.
//
// Blocked: privilege changes, recursive or root-wide removal, the trash emptied, disk formatting
// and raw writes, power-off (also as a D-Bus message), anything piped or fed into a shell, an interpreter or a scheduler, shell code fetched
// and run, a write to a shell's startup files (~/.bashrc, ~/.profile, autostart, authorized
// keys, ...) or to the system's files, however it is wrapped, quoted or built (also named by an
// interpreter's code or an editor's commands). What is neither is risky when it changes or
// deletes things, writes over a file (a redirection, tee, sort -o), is a program the rating does
// not know, or cannot be told; moderate only for known programs that change little.
//
// Time and memory stay linear in the line's length (a line of `maxLineLength` characters takes a
// few milliseconds, whatever its shape); lines over it are refused (blocked) without being read.

#include <QString>

class ShellCommandSafety {
public:
    enum class Level { safe, moderate, risky, blocked };

    /// The longest line rated; a spoken command is far shorter.
    static constexpr qsizetype maxLineLength = 4096;

    /// `workingFolder` is where the line runs (relative paths are read against it); empty: the
    /// home folder. `work`, when given, gets the units of work the rating took.
    static Level rate(const QString& line, const QString& workingFolder = QString(), qint64* work = nullptr);
    /// "Safe", "Moderate", "Risky", "Blocked".
    static QString displayName(Level level);
    /// The program the line starts with, unquoted.
    static QString program(const QString& line);
};
