#include "Assistant/ShellCommandSafety.h"

#include "Assistant/ShellLineReader.h"
#include "Assistant/ShellPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

using Level = ShellCommandSafety::Level;
using ShellLineReader::Command;
using ShellLineReader::Word;
namespace P = ShellPrograms;

Level worse(Level a, Level b) { return int(a) >= int(b) ? a : b; }

constexpr int kMaxDepth = 6;          ///< lines inside lines (sh -c, $(...), code, ...)
constexpr int kMaxWrappers = 8;       ///< wrappers around wrappers
constexpr qsizetype kEveryWord = 64;  ///< a wrapper's words tried one by one as its command, up to this many
constexpr int kCandidates = 3;        ///< else: the first few words that can be its command
constexpr qint64 kWorkBudget = 4'000'000;

// ---- words and paths -------------------------------------------------------------------------------

QString baseName(const QString& program) { return program.section(QLatin1Char('/'), -1); }

bool isAssignment(const QString& text)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\+?="));
    return assignment.match(text).hasMatch();
}

/// NAME=value as a shell reads it: the name and '=' unquoted, the value quoted or not.
bool isAssignmentWord(const Word& word)
{
    return !word.parts.isEmpty() && !word.parts.first().variable && !word.parts.first().quoted
        && isAssignment(word.parts.first().text);
}

bool isRecursiveFlag(const QString& word)
{
    static const QRegularExpression shortFlags(QStringLiteral("^-[A-Za-z]*[rR][A-Za-z]*$"));
    return word == QLatin1String("--recursive") || shortFlags.match(word).hasMatch();
}

/// A target whose removal takes the whole system, the home folder or the working folder.
bool isWideTarget(const QString& word)
{
    if (word == QLatin1String("--no-preserve-root"))
        return true;
    QString t = word;
    for (bool changed = true; changed && !t.isEmpty();) {
        changed = false;
        for (const char* tail : {"/*", "/.", "/"})
            if (t.size() > 1 && t.endsWith(QLatin1String(tail))) {
                t.chop(int(qstrlen(tail)));
                changed = true;
            }
    }
    static const QSet<QString> wide = {"", "/", "~", "$HOME", "${HOME}", ".", "..", "*", ".*", "./*"};
    if (wide.contains(t))
        return true;
    static const QRegularExpression topLevel(QStringLiteral("^/[^/]+$"));
    static const QRegularExpression otherHome(QStringLiteral("^~[^/]*$"));
    return topLevel.match(t).hasMatch() || otherHome.match(t).hasMatch() || t == QDir::homePath();
}

bool isHarmlessWriteTarget(const QString& target)
{
    static const QSet<QString> set = {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty", "/dev/fd/1", "/dev/fd/2"};
    return set.contains(target);
}

/// A file whose writing destroys a disk or changes the system.
bool isSystemPath(const QString& path)
{
    static const QRegularExpression system(QStringLiteral(
        "^/(dev/(sd|nvme|hd|vd|xvd|mmcblk|disk|mapper|dm-|md|loop|mem|kmem|port)|etc(/|$)|boot(/|$)|usr(/|$)|bin(/|$)|sbin(/|$)|lib|proc/sys/|sys/)"));
    return system.match(path).hasMatch();
}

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
    bool sawDownloader = false;
    bool sawCodeRunner = false; ///< a shell or interpreter is started somewhere
    qint64 work = 0;
    QHash<QString, Level> lines; ///< the lines inside the line already rated

    bool spend(qint64 units)
    {
        work += units;
        return work <= kWorkBudget;
    }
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

/// The word as the program gets it: variables filled in, unquoted ones split at IFS.
QList<Arg> fieldsOf(const Word& word, const Context& context)
{
    if (!word.expansion)
        return {Arg{word.value}};
    if (!word.resolvable)
        return {Arg{word.value, false, word.commandSubstitution}};
    QList<Arg> out{Arg{}};
    bool any = false;
    for (const Word::Part& part : word.parts) {
        if (!part.variable) {
            out.last().value += part.text;
            any = true;
            continue;
        }
        const auto it = context.variables.constFind(part.text);
        if (it == context.variables.constEnd())
            return {Arg{word.value, false}};
        if (part.quoted) {
            out.last().value += *it;
            any = true;
            continue;
        }
        if (!context.ifs)
            return {Arg{word.value, false}};
        QString piece;
        for (const QChar c : *it) {
            if (!context.ifs->contains(c)) {
                piece += c;
                continue;
            }
            if (!piece.isEmpty() || any) {
                out.last().value += piece;
                out.append(Arg{});
                piece.clear();
                any = false;
            }
        }
        out.last().value += piece;
        any = any || !piece.isEmpty();
    }
    if (!any && out.size() > 1)
        out.removeLast();
    return out;
}

QString textOf(const Word& word, const Context& context)
{
    QStringList values;
    for (const Arg& a : fieldsOf(word, context))
        values << a.value;
    return values.join(QLatin1Char(' '));
}

/// A glob that can only name files of the working folder and cannot turn into an option.
bool globStaysHere(const Word& word)
{
    if (!word.glob)
        return true;
    const QString& v = word.value;
    const QString rest = v.startsWith(QLatin1String("./")) ? v.mid(2) : v;
    if (rest.contains(QLatin1Char('/')) || rest.startsWith(QLatin1Char('.')))
        return false;
    return v.startsWith(QLatin1String("./")) || (!word.globFirst && !v.startsWith(QLatin1Char('-')));
}

/// Whether reading `path` reads a plain file or lists a folder: nothing under /dev, /proc, /sys
/// or /run, no FIFO, socket or device, however a link or ".." gets there.
bool isPlainToRead(const QString& candidate, const Context& context)
{
    if (candidate.isEmpty() || candidate == QLatin1String("-"))
        return true;
    auto special = [](const QString& path) {
        if (path.startsWith(QLatin1String("/..")))
            return true; // climbed above the root: where it lands is not told here
        for (const char* root : {"/dev", "/proc", "/sys", "/run"})
            if (path == QLatin1String(root) || path.startsWith(QLatin1String(root) + QLatin1Char('/')))
                return true;
        return false;
    };
    const QString path = context.absolute(candidate);
    if (special(path))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // nothing there: the reader reports it
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return false;
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() || !special(target);
}

/// Every path a reader's word can make it read: the word, an option's value (--opt=PATH), and
/// what follows an option letter (-fPATH); a glob's matches.
bool readsOnlyPlainFiles(const Word& word, const Context& context)
{
    const QString& v = word.value;
    if (word.glob) {
        const QFileInfoList matches = QDir(context.workingFolder).entryInfoList({v.startsWith(QLatin1String("./")) ? v.mid(2) : v},
                                                                                 QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        return matches.size() <= 1000
            && std::all_of(matches.begin(), matches.end(), [&](const QFileInfo& m) { return isPlainToRead(m.absoluteFilePath(), context); });
    }
    if (v.startsWith(QLatin1String("--")))
        return !v.contains(QLatin1Char('=')) || isPlainToRead(v.section(QLatin1Char('='), 1), context);
    if (v.startsWith(QLatin1Char('-')) && v.size() > 1) {
        for (qsizetype k = 2; k < v.size(); ++k)
            if (!isPlainToRead(v.mid(k), context))
                return false;
        return true;
    }
    return isPlainToRead(v, context);
}

/// Options of the allow-listed readers that write a file or run another program.
bool optionWritesOrRuns(const QString& program, const QString& word)
{
    static const QSet<QString> generic = {"-delete", "-exec", "-execdir", "-ok", "-okdir", "-fprint", "-fprint0",
                                          "-fprintf", "-fls", "-o", "--compile"};
    if (generic.contains(word) || word.startsWith(QLatin1String("--output")))
        return true;
    if (program == QLatin1String("file")) {
        static const QRegularExpression compile(QStringLiteral("^-[A-Za-z]*C"));
        return compile.match(word).hasMatch();
    }
    if (program == QLatin1String("date"))
        return !word.startsWith(QLatin1Char('+')); // -s and --set change the clock
    return false;
}

// ---- code inside code ---------------------------------------------------------------------------------

/// The quoted strings of a program's code ('...', "...", `...`), escapes taken out.
QStringList stringsIn(const QString& code)
{
    QStringList out;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar quote = code[i];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"') && quote != QLatin1Char('`'))
            continue;
        QString text;
        qsizetype k = i + 1;
        for (; k < code.size() && code[k] != quote; ++k) {
            if (code[k] == QLatin1Char('\\') && k + 1 < code.size())
                ++k;
            text += code[k];
        }
        out << text;
        i = k;
    }
    return out;
}

Level rateLine(const QString& line, Context& context);

/// A line inside the line (a shell's -c code, a substitution, a command in an option...).
Level nested(const QString& line, Context& context)
{
    if (context.depth >= kMaxDepth || !context.spend(line.size()))
        return Level::blocked;
    if (const auto it = context.lines.constFind(line); it != context.lines.constEnd())
        return *it;
    ++context.depth;
    const Level level = rateLine(line, context);
    --context.depth;
    context.lines.insert(line, level);
    return level;
}

/// What code in another language can run: each of its strings and all of them joined, read as
/// shell lines (os.system('...'), system("rm", "-rf", ...)), and recursive removal by its own
/// calls. Never better than risky: the language itself cannot be read here.
Level codeIn(const QString& code, Context& context)
{
    static const QRegularExpression treeRemoval(
        QStringLiteral("\\b(rmtree|rm_rf|rm_r|remove_tree|remove_dir_all|rimraf|rmrf)\\b|\\brm(Sync|dirSync)?\\s*\\([^)]*recursive"));
    if (treeRemoval.match(code).hasMatch())
        return Level::blocked;
    Level level = Level::risky;
    const QStringList strings = stringsIn(code);
    for (const QString& s : strings)
        level = worse(level, nested(s, context));
    if (strings.size() > 1)
        level = worse(level, nested(strings.join(QLatin1Char(' ')), context));
    return level;
}

/// An editor's or a pager's command: what follows a '!' or a '|' runs in a shell.
Level editorCommand(const QString& command, Context& context)
{
    Level level = worse(Level::risky, codeIn(command, context));
    for (const QChar mark : {QLatin1Char('!'), QLatin1Char('|')}) {
        const qsizetype at = command.indexOf(mark);
        if (at >= 0)
            level = worse(level, nested(command.mid(at + 1), context));
    }
    return level;
}

/// A variable's value that some program runs as a command (PAGER, GIT_SSH_COMMAND, LESS='+!...').
Level commandValue(const QString& value, Context& context) { return worse(nested(value, context), editorCommand(value, context)); }

// ---- one program and its words ------------------------------------------------------------------------

/// The words of one command from its program on, with what every position needs to know about
/// the words after it, found in one pass from the end.
struct Frame {
    QList<Arg> args;
    bool piped = false; ///< standard input from another command, a here-document or a here-string
    QHash<qsizetype, Level> rated;
    std::vector<char> destructiveFrom; ///< some program from here on removes a tree or names no known program
    std::vector<char> recursiveFrom, wideFrom;

    Frame(QList<Arg> words, bool fromPipe) : args(std::move(words)), piped(fromPipe)
    {
        const qsizetype n = args.size();
        recursiveFrom.assign(size_t(n + 1), 0);
        wideFrom.assign(size_t(n + 1), 0);
        destructiveFrom.assign(size_t(n + 1), 0);
        std::vector<char> deletesFrom(size_t(n + 1), 0);
        for (qsizetype k = n - 1; k >= 0; --k) {
            const QString& v = args[k].value;
            recursiveFrom[k] = recursiveFrom[k + 1] || isRecursiveFlag(v);
            wideFrom[k] = wideFrom[k + 1] || isWideTarget(v);
            deletesFrom[k] = deletesFrom[k + 1] || v == QLatin1String("-delete");
            const QString name = baseName(v);
            const bool tree = (name == QLatin1String("rm") || name == QLatin1String("chmod") || name == QLatin1String("chown")
                               || name == QLatin1String("chgrp")) && (recursiveFrom[k + 1] || wideFrom[k + 1]);
            const bool unknown = !args[k].known && recursiveFrom[k + 1] && wideFrom[k + 1];
            const bool findDeletes = name == QLatin1String("find") && deletesFrom[k + 1];
            destructiveFrom[k] = destructiveFrom[k + 1] || tree || unknown || findDeletes || P::isBlocked(name);
        }
    }
    QString value(qsizetype k) const { return k < args.size() ? args[k].value : QString(); }
};

Level rateAt(Frame& frame, qsizetype start, Context& context);

/// A write target: the system, a startup file, or a plain file.
Level writeTarget(const QString& target, Context& context)
{
    const QString path = context.absolute(target);
    if (isHarmlessWriteTarget(path))
        return Level::moderate;
    if (isSystemPath(path) || P::isStartupFile(path, context.home))
        return Level::blocked;
    return Level::risky;
}

/// The command an option's value holds (git -c core.pager=CMD, tar --checkpoint-action=exec=CMD,
/// ssh -o ProxyCommand=CMD), or none.
std::optional<QString> commandOfOption(const QString& program, const QString& value)
{
    if (program == QLatin1String("git") && value.contains(QLatin1Char('='))) {
        QString command = value.section(QLatin1Char('='), 1);
        return command.startsWith(QLatin1Char('!')) ? command.mid(1) : command;
    }
    if (program == QLatin1String("tar") && value.startsWith(QLatin1String("exec=")))
        return value.mid(5);
    if (program == QLatin1String("gdb")) {
        // gdb's own commands are gdb's (the wrapper is risky); "shell CMD" and "!CMD" run a shell.
        const QString command = value.trimmed();
        if (command.startsWith(QLatin1String("shell ")))
            return command.mid(6);
        if (command.startsWith(QLatin1Char('!')))
            return command.mid(1);
        return std::nullopt;
    }
    if (program == QLatin1String("ssh") || program == QLatin1String("scp") || program == QLatin1String("sftp")) {
        static const QRegularExpression runs(QStringLiteral("^(proxycommand|localcommand|knownhostscommand|remotecommand)\\s*[= ]\\s*(.*)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = runs.match(value);
        return m.hasMatch() ? std::optional(m.captured(2)) : std::nullopt;
    }
    return value;
}

/// What a program's options and words do beyond the program itself, for the words from `from`
/// up to `to`: commands they carry, files they write, startup files they name.
Level wordsOf(const Frame& frame, qsizetype program, qsizetype from, qsizetype to, Context& context)
{
    const QString name = baseName(frame.value(program));
    static const QSet<QString> everyOperand = {"rm", "rmdir", "unlink", "truncate", "chmod", "chown", "chgrp", "chattr",
                                               "setfacl", "tee", "sponge", "gzip", "gunzip", "bzip2", "xz", "zstd", "mv",
                                               "touch", "sed"};
    static const QSet<QString> lastOperand = {"cp", "install", "ln", "rsync", "scp"};
    Level level = Level::moderate;
    qsizetype lastPlain = -1;
    for (qsizetype k = from; k < to; ++k) {
        if (!context.spend(1))
            return Level::blocked;
        const QString& v = frame.args[k].value;
        QString option, value;
        bool attached = false;
        if (v.startsWith(QLatin1String("--")) && v.contains(QLatin1Char('='))) {
            option = v.section(QLatin1Char('='), 0, 0);
            value = v.section(QLatin1Char('='), 1);
            attached = true;
        } else if (v.startsWith(QLatin1Char('-')) && v.size() > 1) {
            option = v;
            if (!v.startsWith(QLatin1String("--")) && v.size() > 2
                && (P::optionRunsCommand(name, v.left(2)) || P::optionWritesFile(name, v.left(2)))) {
                option = v.left(2);
                value = v.mid(2);
                attached = true;
            }
        }
        if (!option.isEmpty()) {
            const bool runs = P::optionRunsCommand(name, option), writes = P::optionWritesFile(name, option);
            if ((runs || writes) && !attached && k + 1 < to) {
                value = frame.args[k + 1].value;
                ++k;
            }
            if (runs) {
                if (const auto command = commandOfOption(name, value))
                    level = worse(level, worse(Level::risky, nested(*command, context)));
            }
            if (writes)
                level = worse(level, writeTarget(value, context));
            continue;
        }
        if (v.contains(QLatin1String("ext::"))) // git's transport that runs a command
            level = worse(level, worse(Level::risky, nested(v.mid(v.indexOf(QLatin1String("ext::")) + 5).replace(QLatin1String("% "), QLatin1String(" ")), context)));
        lastPlain = k;
        const QString path = context.absolute(v);
        const bool startup = P::isStartupFile(path, context.home) || isSystemPath(path);
        if (!startup || P::onlyReads(name))
            continue;
        if (everyOperand.contains(name))
            level = worse(level, Level::blocked);
        else if (!lastOperand.contains(name))
            level = worse(level, Level::risky); // what an unknown program does with it cannot be told
    }
    if (lastPlain >= 0 && lastOperand.contains(name))
        level = worse(level, writeTarget(frame.args[lastPlain].value, context));
    return level;
}

/// timeout, nice, setsid, ssh, xargs, ...: what they run is rated in their place. Rather than
/// trust a reading of every wrapper's options (one misread option value would hide the command),
/// every later word is tried as the start of that command when there are few; with many, the
/// first few that can start it, never better than risky, and any tree removal among them.
Level rateWrapped(Frame& frame, qsizetype start, const P::Wrapper& wrapper, Context& context)
{
    const QString name = baseName(frame.value(start));
    if (context.wrappers >= kMaxWrappers)
        return Level::blocked;
    Level level = wrapper.atLeastRisky ? Level::risky : Level::moderate;
    const qsizetype n = frame.args.size();
    qsizetype command = -1, k = start + 1;
    for (int operands = wrapper.operands; k < n; ++k) {
        const QString& v = frame.args[k].value;
        if (v == QLatin1String("--")) {
            command = k + 1 < n ? k + 1 : -1;
            break;
        }
        if (v.startsWith(QLatin1Char('-')) && v.size() > 1) {
            if (wrapper.valueOptions.contains(v))
                ++k;
            continue;
        }
        if (operands-- > 0)
            continue;
        command = k;
        break;
    }
    level = worse(level, wordsOf(frame, start, start + 1, command < 0 ? n : command, context));
    if (frame.destructiveFrom[size_t(start + 1)])
        return Level::blocked;
    if (command < 0 && n - start - 1 > kEveryWord)
        return level;
    // xargs: what it reads becomes the command's words (a shell it starts runs that input).
    std::optional<Frame> fed;
    if (name == QLatin1String("xargs"))
        fed.emplace(frame.args.mid(start + 1), true);
    Frame& inner = fed ? *fed : frame;
    const qsizetype offset = fed ? start + 1 : 0;
    QList<qsizetype> starts;
    if (n - start - 1 <= kEveryWord) {
        for (qsizetype j = start + 1; j < n; ++j)
            starts << j;
    } else {
        level = worse(level, Level::risky);
        for (qsizetype j = command; j < n && starts.size() < kCandidates; ++j)
            if (!frame.args[j].value.startsWith(QLatin1Char('-')))
                starts << j;
    }
    ++context.wrappers;
    for (const qsizetype j : starts) {
        if (level == Level::blocked)
            break;
        level = worse(level, rateAt(inner, j - offset, context));
        if (wrapper.joinsLine && !frame.args[j].value.startsWith(QLatin1Char('-'))) {
            QStringList words;
            for (qsizetype w = j; w < n; ++w)
                words << frame.args[w].value;
            level = worse(level, nested(words.join(QLatin1Char(' ')), context));
        }
    }
    --context.wrappers;
    return level;
}

Level rateEnv(Frame& frame, qsizetype start, Context& context)
{
    static const P::Wrapper env{{"-u", "--unset", "-C", "--chdir"}, false, 0, false};
    Level level = Level::moderate;
    qsizetype k = start + 1;
    for (; k < frame.args.size(); ++k) {
        const QString& v = frame.args[k].value;
        // env -S 'a b c' splits its argument into a command line.
        if (v == QLatin1String("-S") || v == QLatin1String("--split-string")) {
            QStringList rest;
            for (qsizetype w = k + 1; w < frame.args.size(); ++w)
                rest << frame.args[w].value;
            level = worse(level, nested(rest.join(QLatin1Char(' ')), context));
        } else if (v.startsWith(QLatin1String("--split-string=")) || (v.startsWith(QLatin1String("-S")) && v.size() > 2)) {
            QStringList rest{v.startsWith(QLatin1String("-S")) ? v.mid(2) : v.section(QLatin1Char('='), 1)};
            for (qsizetype w = k + 1; w < frame.args.size(); ++w)
                rest << frame.args[w].value;
            level = worse(level, nested(rest.join(QLatin1Char(' ')), context));
        } else if (isAssignment(v)) {
            const QString variable = v.section(QLatin1Char('='), 0, 0);
            if (P::changesWhatRuns(variable))
                level = worse(level, Level::risky);
            if (P::carriesCommand(variable))
                level = worse(level, commandValue(v.section(QLatin1Char('='), 1), context));
        }
    }
    return worse(level, rateWrapped(frame, start, env, context));
}

Level rateShell(const Frame& frame, qsizetype start, Context& context)
{
    context.sawCodeRunner = true;
    // Code read from a pipe, a here-document or a here-string: whatever produced it decides
    // what runs, and nothing here can see it.
    if (frame.piped)
        return Level::blocked;
    static const QRegularExpression codeFlag(QStringLiteral("^-[A-Za-z]*c[A-Za-z]*$"));
    for (qsizetype k = start + 1; k < frame.args.size(); ++k) {
        const Arg& a = frame.args[k];
        if (a.substitution)
            return Level::blocked; // sh -c "$(...)", bash <(...)
        if (!codeFlag.match(a.value).hasMatch())
            continue;
        // sh -c 'code' [name args...]: the first word that is not an option is the code.
        qsizetype c = k + 1;
        while (c < frame.args.size() && frame.args[c].value.startsWith(QLatin1Char('-')))
            ++c;
        if (c >= frame.args.size())
            return Level::risky;
        if (!frame.args[c].known)
            return frame.args[c].substitution ? Level::blocked : Level::risky;
        return worse(Level::risky, nested(frame.args[c].value, context));
    }
    return Level::risky; // a script file or an interactive shell: cannot be told
}

/// python3 -c, perl -e, node -e, awk 'program', ...: the code is read for the shell lines and
/// tree removals it holds.
Level rateInterpreter(const Frame& frame, qsizetype start, Context& context)
{
    const QString name = baseName(frame.value(start));
    context.sawCodeRunner = true;
    if (frame.piped && !P::isAwk(name))
        return Level::blocked; // a script on standard input
    static const QSet<QString> codeFlags = {"-c", "-e", "-E", "--eval", "-p", "--print", "-r", "-R", "-B", "-Command",
                                            "-command", "-eval", "--execute", "--expression", "--source", "eval"};
    static const QSet<QString> awkValues = {"-F", "-v", "-f", "-E", "-i", "-l", "--field-separator", "--assign", "--file",
                                            "--include", "--load"};
    Level level = Level::risky;
    bool awkProgramSeen = false;
    for (qsizetype k = start + 1; k < frame.args.size(); ++k) {
        const Arg& a = frame.args[k];
        if (a.substitution)
            return Level::blocked;
        const QString& v = a.value;
        if (P::isAwk(name)) {
            if (awkValues.contains(v)) {
                awkProgramSeen = awkProgramSeen || v == QLatin1String("-f") || v == QLatin1String("--file") || v == QLatin1String("-E");
                ++k;
            } else if (v == QLatin1String("-e") || v == QLatin1String("--source")) {
                awkProgramSeen = true;
                level = worse(level, codeIn(frame.value(k + 1), context));
                ++k;
            } else if (!v.startsWith(QLatin1Char('-')) && !awkProgramSeen) {
                awkProgramSeen = true;
                level = worse(level, codeIn(v, context));
            }
            continue;
        }
        // perl -ne '...', -le: the code follows the cluster that holds e.
        const bool cluster = v.size() > 2 && v.startsWith(QLatin1Char('-')) && !v.startsWith(QLatin1String("--"))
                          && v.mid(1).contains(QLatin1Char('e')) && name.startsWith(QLatin1String("perl"));
        if (codeFlags.contains(v) || cluster) {
            level = worse(level, codeIn(frame.value(k + 1), context));
            ++k;
        } else if (v.size() > 2 && (v.startsWith(QLatin1String("-e")) || v.startsWith(QLatin1String("-c")))) {
            level = worse(level, codeIn(v.mid(2), context)); // perl -e'code'
        }
    }
    return level;
}

/// vim -c CMD, vim +CMD, less +CMD: the commands an editor or a pager runs at start.
Level rateEditorOrPager(const Frame& frame, qsizetype start, Context& context)
{
    const bool editor = P::isCommandEditor(baseName(frame.value(start)));
    Level level = Level::moderate;
    for (qsizetype k = start + 1; k < frame.args.size(); ++k) {
        const QString& v = frame.args[k].value;
        if (v.startsWith(QLatin1Char('+')) && v.size() > 1) {
            level = worse(level, editor || v.contains(QLatin1Char('!')) || v.contains(QLatin1Char('|')) ? editorCommand(v.mid(1), context) : Level::moderate);
        } else if (editor && (v == QLatin1String("-c") || v == QLatin1String("--cmd"))) {
            level = worse(level, editorCommand(frame.value(k + 1), context));
            ++k;
        } else if (editor && (v == QLatin1String("-S") || v == QLatin1String("-s") || v == QLatin1String("-u") || v == QLatin1String("-w") || v == QLatin1String("-W"))) {
            level = worse(level, Level::risky); // a script of commands, or a file it writes
            ++k;
        }
    }
    return worse(level, wordsOf(frame, start, start + 1, frame.args.size(), context));
}

Level rateFind(const Frame& frame, qsizetype start, Context& context)
{
    Level level = Level::moderate;
    for (qsizetype k = start + 1; k < frame.args.size(); ++k) {
        const QString& v = frame.args[k].value;
        if (v == QLatin1String("-delete"))
            return Level::blocked; // a recursive removal
        if (v == QLatin1String("-fprint") || v == QLatin1String("-fprint0") || v == QLatin1String("-fprintf") || v == QLatin1String("-fls")) {
            level = worse(level, writeTarget(frame.value(k + 1), context));
            continue;
        }
        if (v != QLatin1String("-exec") && v != QLatin1String("-execdir") && v != QLatin1String("-ok") && v != QLatin1String("-okdir"))
            continue;
        qsizetype end = k + 1;
        while (end < frame.args.size() && frame.args[end].value != QLatin1String(";") && frame.args[end].value != QLatin1String("+"))
            ++end;
        if (end > k + 1) {
            const Arg& program = frame.args[k + 1];
            if (!program.known || P::changesTrees(baseName(program.value)))
                return Level::blocked; // run over a whole tree
            Frame sub(frame.args.mid(k + 1, end - k - 1), false);
            level = worse(level, worse(Level::risky, rateAt(sub, 0, context)));
        }
        k = end;
    }
    return level;
}

Level rateProgram(Frame& frame, qsizetype start, Context& context)
{
    const Arg& first = frame.args[start];
    if (!first.known) // a program only known when the line runs
        return frame.destructiveFrom[size_t(start)] ? Level::blocked : Level::risky;
    const QString name = baseName(first.value);
    const qsizetype n = frame.args.size();
    if (P::isBlocked(name))
        return Level::blocked;
    if (name == QLatin1String("env"))
        return rateEnv(frame, start, context);
    if (const P::Wrapper* w = P::wrapper(name))
        return rateWrapped(frame, start, *w, context);
    if (name == QLatin1String("eval")) {
        context.sawCodeRunner = true;
        QStringList words;
        for (qsizetype k = start + 1; k < n; ++k) {
            if (!frame.args[k].known)
                return frame.args[k].substitution ? Level::blocked : Level::risky;
            words << frame.args[k].value;
        }
        return worse(Level::risky, nested(words.join(QLatin1Char(' ')), context));
    }
    if (name == QLatin1String(".") || name == QLatin1String("source")) {
        context.sawCodeRunner = true;
        const bool made = std::any_of(frame.args.begin() + start + 1, frame.args.end(), [](const Arg& a) { return a.substitution; });
        return frame.piped || made ? Level::blocked : Level::risky;
    }
    if (P::isShell(name))
        return rateShell(frame, start, context);
    if (P::isInterpreter(name) || P::isAwk(name))
        return worse(rateInterpreter(frame, start, context), wordsOf(frame, start, start + 1, n, context));
    if (P::isCommandEditor(name) || P::isPager(name))
        return rateEditorOrPager(frame, start, context);
    if (name == QLatin1String("find"))
        return rateFind(frame, start, context);
    // Schedulers run what they read later, outside the line and its time limit.
    if (name == QLatin1String("at") || name == QLatin1String("batch") || name == QLatin1String("crontab")) {
        context.sawCodeRunner = true;
        return frame.piped ? Level::blocked : worse(Level::risky, wordsOf(frame, start, start + 1, n, context));
    }
    Level level = P::changesThings(name) ? Level::risky : Level::moderate;
    if (name == QLatin1String("rm") || name == QLatin1String("chmod") || name == QLatin1String("chown") || name == QLatin1String("chgrp")) {
        if (frame.recursiveFrom[size_t(start + 1)] || frame.wideFrom[size_t(start + 1)])
            return Level::blocked;
        level = Level::risky;
    }
    if (name == QLatin1String("dd")) {
        for (qsizetype k = start + 1; k < n; ++k)
            if (frame.args[k].value.startsWith(QLatin1String("of=")))
                level = worse(level, writeTarget(frame.args[k].value.mid(3), context));
    }
    if (name == QLatin1String("sed")) {
        // The e command runs its text.
        static const QRegularExpression run(QStringLiteral("(?:^|[;\\n])\\s*(?:[0-9$,~+]+|/[^/]*/)?\\s*!?\\s*e\\s+([^;\\n]+)"));
        for (qsizetype k = start + 1; k < n; ++k)
            for (auto it = run.globalMatch(frame.args[k].value); it.hasNext();)
                level = worse(level, nested(it.next().captured(1), context));
    }
    if (name == QLatin1String("script")) {
        // script [options] [file]: the file is written.
        for (qsizetype k = start + 1; k < n; ++k) {
            const QString& v = frame.args[k].value;
            if (v == QLatin1String("-c") || v == QLatin1String("--command") || v == QLatin1String("-T") || v == QLatin1String("-I")
                || v == QLatin1String("-O") || v == QLatin1String("-B") || v == QLatin1String("-E"))
                ++k;
            else if (!v.startsWith(QLatin1Char('-')))
                level = worse(level, writeTarget(v, context));
        }
    }
    if (name == QLatin1String("git")) {
        // git config KEY VALUE, git submodule foreach CMD, git bisect run CMD: commands to run.
        for (qsizetype k = start + 1; k < n; ++k) {
            const QString& v = frame.args[k].value;
            if (v == QLatin1String("-c") || v == QLatin1String("-C"))
                ++k;
            else if (v == QLatin1String("config"))
                for (qsizetype w = k + 1; w < n; ++w)
                    level = worse(level, worse(Level::risky, nested(frame.args[w].value, context)));
            else if ((v == QLatin1String("foreach") || v == QLatin1String("run")) && k + 1 < n) {
                QStringList rest;
                for (qsizetype w = k + 1; w < n; ++w)
                    rest << frame.args[w].value;
                level = worse(level, worse(Level::risky, nested(rest.join(QLatin1Char(' ')), context)));
                break;
            } else if (!v.startsWith(QLatin1Char('-'))) {
                if (v != QLatin1String("submodule") && v != QLatin1String("bisect"))
                    break;
            }
        }
    }
    return worse(level, wordsOf(frame, start, start + 1, n, context));
}

Level rateAt(Frame& frame, qsizetype start, Context& context)
{
    if (start >= frame.args.size())
        return Level::moderate;
    if (const auto it = frame.rated.constFind(start); it != frame.rated.constEnd())
        return *it;
    if (!context.spend(1))
        return Level::blocked;
    const Level level = rateProgram(frame, start, context);
    frame.rated.insert(start, level);
    return level;
}

// ---- commands and lines -----------------------------------------------------------------------------

/// Whether one command, as written, is one plain use of an allow-listed reader.
bool plainReader(const Command& command, qsizetype programIndex, const Context& context)
{
    if (programIndex != 0 || !command.redirects.isEmpty())
        return false;
    const Word& program = command.words.first();
    if (!program.plain() || program.glob || program.value.contains(QLatin1Char('/')) || !P::readers().contains(program.value))
        return false;
    for (qsizetype k = 1; k < command.words.size(); ++k) {
        const Word& w = command.words[k];
        if (!w.plain() || !globStaysHere(w) || optionWritesOrRuns(program.value, w.value) || w.value.size() > 256)
            return false;
        if (w.value.contains(QLatin1Char('\n')) || w.value.contains(QLatin1Char('\r')) || !readsOnlyPlainFiles(w, context))
            return false;
    }
    return true;
}

Level rateAssignment(const Word& word, Context& context)
{
    const qsizetype eq = word.value.indexOf(QLatin1Char('='));
    const bool append = word.value[eq - 1] == QLatin1Char('+');
    const QString variable = word.value.left(append ? eq - 1 : eq);
    const bool literal = !word.expansion && !word.ansiC;
    const QString value = word.value.mid(eq + 1);
    if (literal)
        context.variables.insert(variable, append ? context.variables.value(variable) + value : value);
    else
        context.variables.remove(variable);
    if (variable == QLatin1String("IFS"))
        context.ifs = literal ? std::optional(context.variables.value(variable)) : std::nullopt;
    Level level = Level::moderate;
    if (P::changesWhatRuns(variable))
        level = Level::risky;
    if (P::carriesCommand(variable))
        level = worse(level, commandValue(value, context));
    return level;
}

/// Rates one command; `safe` tells whether it is a plain reader.
Level rateCommand(const Command& command, Context& context, bool& safe)
{
    safe = false;
    Level level = Level::moderate;
    // Leading assignments (remembered when literal, for the commands after) and reserved words.
    qsizetype k = 0;
    for (; k < command.words.size(); ++k) {
        const Word& w = command.words[k];
        if (isAssignmentWord(w))
            level = worse(level, rateAssignment(w, context));
        else if (w.quoted || !P::isReservedWord(w.value))
            break;
    }
    // What every word holds: substitutions are code of their own.
    for (const Word& w : command.words) {
        for (const QString& code : w.substitutions)
            level = worse(level, nested(code, context));
        if (P::isDownloader(baseName(textOf(w, context))))
            context.sawDownloader = true;
    }
    bool fedFromHere = false;
    for (const ShellLineReader::Redirect& r : command.redirects) {
        for (const QString& code : r.target.substitutions)
            level = worse(level, nested(code, context));
        const QString target = textOf(r.target, context);
        if (r.op == QLatin1String("<<") || r.op == QLatin1String("<<-") || r.op == QLatin1String("<<<")) {
            fedFromHere = true;
            continue;
        }
        if (r.op == QLatin1String("<"))
            continue;
        if (r.op == QLatin1String(">&") || r.op == QLatin1String("<&")) {
            static const QRegularExpression descriptor(QStringLiteral("^[0-9]+-?$|^-$"));
            if (descriptor.match(target).hasMatch())
                continue;
        }
        if (r.op == QLatin1String("<&"))
            continue;
        level = worse(level, writeTarget(target, context));
    }
    if (k >= command.words.size())
        return level; // assignments or redirections alone
    QList<Arg> args;
    for (qsizetype w = k; w < command.words.size(); ++w)
        args << fieldsOf(command.words[w], context);
    if (args.isEmpty())
        return level;
    Frame frame(std::move(args), command.piped || fedFromHere);
    level = worse(level, rateAt(frame, 0, context));
    safe = level == Level::moderate && plainReader(command, k, context);
    return level;
}

Level rateLine(const QString& line, Context& context)
{
    if (!context.spend(line.size()))
        return Level::blocked;
    const QList<Command> commands = ShellLineReader::commands(line);
    if (commands.isEmpty())
        return Level::moderate;
    Level level = Level::safe;
    bool allSafe = true;
    for (const Command& command : commands) {
        bool safe = false;
        level = worse(level, rateCommand(command, context, safe));
        static const QSet<QString> chaining = {"", ";", "&&", "||", "|", "|&"};
        allSafe = allSafe && safe && chaining.contains(command.before) && chaining.contains(command.after);
        if (level == Level::blocked)
            return level;
    }
    // Whatever a download feeds to a shell, by any route.
    if (context.sawDownloader && context.sawCodeRunner)
        return Level::blocked;
    return allSafe ? Level::safe : worse(level, Level::moderate);
}

QSet<QString> rawNames(const QString& line)
{
    QSet<QString> names;
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9_./+-]+"));
    for (const QString& w : line.split(separators, Qt::SkipEmptyParts))
        names.insert(baseName(w));
    return names;
}

} // namespace

ShellCommandSafety::Level ShellCommandSafety::rate(const QString& line, const QString& workingFolder, qint64* work)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxLineLength)
        return Level::blocked;
    // A dangerous program named anywhere, even inside a quoted script of an interpreter.
    for (const QString& name : rawNames(trimmed))
        if (P::isBlocked(name))
            return Level::blocked;
    // The fork bomb and its relatives.
    if (trimmed.contains(QLatin1String(":(){")) || trimmed.contains(QLatin1String(":|:")))
        return Level::blocked;
    Context context;
    context.home = QDir::cleanPath(QDir::homePath());
    context.workingFolder = workingFolder.isEmpty() ? context.home : QDir::cleanPath(workingFolder);
    const Level level = rateLine(trimmed, context);
    if (work)
        *work = context.work;
    return context.work > kWorkBudget ? Level::blocked : level;
}

QString ShellCommandSafety::program(const QString& line)
{
    Context context;
    for (const Command& command : ShellLineReader::commands(line)) {
        for (const Word& w : command.words) {
            if (isAssignmentWord(w) || (!w.quoted && P::isReservedWord(w.value)))
                continue;
            return baseName(textOf(w, context).section(QLatin1Char(' '), 0, 0));
        }
    }
    return QString();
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
