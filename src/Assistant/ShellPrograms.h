#pragma once
// What the shell-line rating knows about programs: which only read, which change things, which
// are never run, which run code or another command they are given (and how they are given it),
// and which files and paths matter. Names are compared as the program's base name.

#include <QSet>
#include <QString>

namespace ShellPrograms {

/// The allow-list of readers a safe line may use: they only read, and only what their words name.
const QSet<QString>& readers();
/// Programs that only read, beyond the allow-list (a startup file they name is not changed).
bool onlyReads(const QString& name);
/// Privilege changes, disk formatting and raw writes, power-off, account changes: never run.
bool isBlocked(const QString& name);
bool isShell(const QString& name);
/// Programs that run code given to them in a language of their own (python3 -c, perl -e, ...).
bool isInterpreter(const QString& name);
bool isAwk(const QString& name);
/// Editors that take commands to run at start (vim -c, +cmd).
bool isCommandEditor(const QString& name);
/// Pagers whose commands can start a shell (less +'!cmd').
bool isPager(const QString& name);
/// Programs that download what they are given.
bool isDownloader(const QString& name);
/// Programs that change or delete things, or reach other machines.
bool changesThings(const QString& name);
/// Programs whose changes the rating knows to be small and undone with ease (touch, mkdir, cd,
/// sort to standard output, ...). A program that is none of these, and no reader, changer,
/// wrapper or runner of code, is one the rating does not know.
bool changesLittle(const QString& name);
/// Programs whose use through `find -exec` removes or rewrites a whole tree.
bool changesTrees(const QString& name);
/// Shell reserved words that may stand before a command.
bool isReservedWord(const QString& word);

/// A program that runs the command given after its own options (timeout, nice, setsid, env,
/// unshare, ssh, ...): how it takes that command.
struct Wrapper {
    /// Short and long options that take the next word as their value ("-n", "--signal").
    QSet<QString> valueOptions;
    /// What runs is a shell line: the words after the options, joined (ssh host 'a b', watch).
    bool joinsLine = false;
    /// Words before the command that are not options (timeout's duration, ssh's host).
    int operands = 0;
    /// Never better than risky: what runs escapes the line (another machine, another namespace,
    /// a service manager) or cannot be told.
    bool atLeastRisky = false;
};
/// The wrapper `name` is, or none.
const Wrapper* wrapper(const QString& name);

/// Variables whose value is a command some program runs (PAGER, EDITOR, GIT_SSH_COMMAND, ...).
bool carriesCommand(const QString& variable);
/// Variables that change what a command line runs (LD_PRELOAD, PATH, IFS, BASH_ENV, ...).
bool changesWhatRuns(const QString& variable);
/// Long options whose value is a command to run (--to-command, --rsh, --pager, ...), for the
/// programs that have them.
bool optionRunsCommand(const QString& program, const QString& option);
/// Options whose value is a file that is written (sort -o, --output=, ...).
bool optionWritesFile(const QString& program, const QString& option);

/// A shell's startup file, a login or session start file, or a file that lets others in
/// (~/.bashrc, ~/.profile, ~/.config/autostart/..., ~/.ssh/authorized_keys, /etc/profile...).
/// `path` is clean and absolute; `home` the home folder.
bool isStartupFile(const QString& path, const QString& home);
}
