#include "Assistant/ShellRatingParts.h"

#include "Assistant/ShellPrograms.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace ShellRating {

namespace P = ShellPrograms;

QString baseName(const QString& program)
{
    const qsizetype slash = program.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? program : program.mid(slash + 1);
}

bool isAssignment(const QString& text)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\+?="));
    return assignment.match(text).hasMatch();
}

bool isRecursiveFlag(const QString& word)
{
    if (!word.startsWith(QLatin1Char('-')))
        return false;
    static const QRegularExpression shortFlags(QStringLiteral("^-[A-Za-z]*[rR][A-Za-z]*$"));
    return word == QLatin1String("--recursive") || shortFlags.match(word).hasMatch();
}

/// A target whose removal takes the whole system, the home folder or the working folder.
bool isWideTarget(const QString& word)
{
    if (word == QLatin1String("--no-preserve-root"))
        return true;
    // Every wide target starts with one of these, or is empty.
    if (!word.isEmpty() && !QStringView(u"/~$.*").contains(word.front()))
        return false;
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

Level writeTarget(const QString& target, Context& context)
{
    const QString path = context.absolute(target);
    if (isHarmlessWriteTarget(path))
        return Level::moderate;
    if (isSystemPath(path) || P::isStartupFile(path, context.home))
        return Level::blocked;
    return Level::risky;
}

namespace {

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

/// Whether `text` or one of its words names a startup file or a system file: what code does with
/// such a file cannot be told, and writing it is never allowed.
bool namesStartupFile(const QString& text, Context& context)
{
    static const QRegularExpression separators(QStringLiteral("[\\s'\"`(),;=]+"));
    auto names = [&](const QString& word) {
        if (word.isEmpty() || word.size() > 4096)
            return false;
        const QString path = context.absolute(word);
        return P::isStartupFile(path, context.home) || isSystemPath(path);
    };
    if (names(text.trimmed()))
        return true;
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(QLatin1Char('/')) || w.startsWith(QLatin1Char('~')) || w.startsWith(QLatin1Char('$')) ? names(w) : false; });
}

/// What code in another language can run: each of its strings and all of them joined, read as
/// shell lines (os.system('...'), system("rm", "-rf", ...)), and recursive removal by its own
/// calls. Never better than risky: the language itself cannot be read here; blocked when it
/// names a startup file (open('~/.bashrc', 'w')).
Level codeIn(const QString& code, Context& context)
{
    static const QRegularExpression treeRemoval(
        QStringLiteral("\\b(rmtree|rm_rf|rm_r|remove_tree|remove_dir_all|rimraf|rmrf)\\b|\\brm(Sync|dirSync)?\\s*\\([^)]*recursive"));
    if (treeRemoval.match(code).hasMatch())
        return Level::blocked;
    Level level = Level::risky;
    const QStringList strings = stringsIn(code);
    for (const QString& s : strings) {
        if (namesStartupFile(s, context))
            return Level::blocked;
        level = worse(level, nested(s, context));
    }
    if (strings.size() > 1)
        level = worse(level, nested(strings.join(QLatin1Char(' ')), context));
    return level;
}

/// An editor's or a pager's command: what follows a '!' or a '|' runs in a shell.
Level editorCommand(const QString& command, Context& context)
{
    if (namesStartupFile(command, context))
        return Level::blocked; // :w! ~/.bashrc
    Level level = worse(Level::risky, codeIn(command, context));
    for (const QChar mark : {QLatin1Char('!'), QLatin1Char('|')}) {
        const qsizetype at = command.indexOf(mark);
        if (at >= 0)
            level = worse(level, nested(command.mid(at + 1), context));
    }
    return level;
}

// ---- one program and its words ------------------------------------------------------------------------

/// The words of one command from its program on, with what every position needs to know about
/// the words after it, found in one pass from the end.
struct Frame {
    QList<Arg> args;
    bool piped = false; ///< standard input from another command, a here-document or a here-string
    QHash<qsizetype, Level> rated; ///< by start, twice: as the command and as a guess
    std::vector<char> destructiveFrom; ///< some program from here on removes a tree or names no known program
    std::vector<char> recursiveFrom, wideFrom;
    /// every word from here on reads back as itself when the words are joined into a line
    std::vector<char> plainFrom;
    std::vector<qsizetype> sizeFrom; ///< characters of the line the words from here on make

    Frame(QList<Arg> words, bool fromPipe) : args(std::move(words)), piped(fromPipe)
    {
        const qsizetype n = args.size();
        recursiveFrom.assign(size_t(n + 1), 0);
        wideFrom.assign(size_t(n + 1), 0);
        destructiveFrom.assign(size_t(n + 1), 0);
        plainFrom.assign(size_t(n + 1), 1);
        sizeFrom.assign(size_t(n + 1), 0);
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
            sizeFrom[k] = sizeFrom[k + 1] + v.size() + 1;
            plainFrom[k] = plainFrom[k + 1] && args[k].known && !v.isEmpty() && !P::isReservedWord(v)
                        && std::all_of(v.begin(), v.end(), [](QChar c) {
                               return c.isLetterOrNumber() || QStringView(u"_./,:@%+-").contains(c);
                           });
        }
    }
    QString value(qsizetype k) const { return k < args.size() ? args[k].value : QString(); }
};

Level rateAt(Frame& frame, qsizetype start, Context& context);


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
                                               "touch", "sed", "ed", "red"};
    static const QSet<QString> lastOperand = {"cp", "install", "ln", "rsync", "scp"};
    // Where the line runs in the home folder or a plain folder of it, a startup or a system file
    // is only named by a word that is a path, starts with a dot, or is expanded.
    const QString& folder = context.workingFolder;
    const bool plainFolder = folder == context.home
        || (folder.startsWith(context.home + QLatin1Char('/')) && !folder.mid(context.home.size()).contains(QLatin1String("/.")));
    auto mayNamePath = [plainFolder](const QString& v) {
        return !plainFolder || v.isEmpty() || QStringView(u"/~$.").contains(v.front()) || v.contains(QLatin1Char('/'));
    };
    Level level = Level::moderate;
    qsizetype lastPlain = -1;
    int plainOperands = 0;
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
        ++plainOperands;
        if (name == QLatin1String("uniq") && plainOperands == 2)
            level = worse(level, writeTarget(v, context)); // uniq INPUT OUTPUT
        if (!mayNamePath(v))
            continue;
        const QString path = context.absolute(v);
        const bool startup = P::isStartupFile(path, context.home) || isSystemPath(path);
        if (!startup || P::onlyReads(name))
            continue;
        if (everyOperand.contains(name) || P::isInterpreter(name) || P::isAwk(name))
            level = worse(level, Level::blocked); // perl -pi -e ... ~/.bashrc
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
        if (name == QLatin1String("env") && isAssignment(v))
            continue;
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
    const bool wasGuessing = context.guessing;
    for (const qsizetype j : starts) {
        if (level == Level::blocked || context.exhausted())
            break;
        context.guessing = wasGuessing || j != command;
        level = worse(level, rateAt(inner, j - offset, context));
        context.guessing = wasGuessing;
        // The line the words make from here on, unless it reads back as these very words. Each
        // such line holds the later ones, so once `kJoinedLines` characters of them were read in
        // the whole rating, a later start is read as its own word only (shell code in one
        // argument), never better than risky: a line of many wrappers stays linear.
        if (wrapper.joinsLine && !frame.args[j].value.startsWith(QLatin1Char('-')) && !inner.plainFrom[size_t(j - offset)]) {
            const qsizetype size = frame.sizeFrom[size_t(j)];
            if (context.joined + size <= kJoinedLines) {
                context.joined += size;
                QStringList words;
                for (qsizetype w = j; w < n; ++w)
                    words << frame.args[w].value;
                level = worse(level, nested(words.join(QLatin1Char(' ')), context));
            } else {
                level = worse(worse(level, Level::risky), nested(frame.args[j].value, context));
            }
        }
    }
    --context.wrappers;
    return level;
}

Level rateEnv(Frame& frame, qsizetype start, Context& context)
{
    static const P::Wrapper env{{"-u", "--unset", "-C", "--chdir"}, false, 0, false};
    Level level = Level::moderate;
    // env's own words: options and assignments, up to its command. Words after that are the
    // command's (the wrapper's guesses rate them), so a line of many "env -S" is read once per
    // level, not once per word.
    for (qsizetype k = start + 1; k < frame.args.size(); ++k) {
        const QString& v = frame.args[k].value;
        // env -S 'a b c' splits its argument into a command line, which with the words after it
        // is all that runs.
        std::optional<QString> split;
        if (v == QLatin1String("-S") || v == QLatin1String("--split-string"))
            split = QString();
        else if (v.startsWith(QLatin1String("--split-string=")))
            split = v.section(QLatin1Char('='), 1);
        else if (v.startsWith(QLatin1String("-S")) || (v.startsWith(QLatin1Char('-')) && !v.startsWith(QLatin1String("--")) && v.contains(QLatin1Char('S'))))
            split = v.mid(v.indexOf(QLatin1Char('S')) + 1); // -iS'...', -vS...
        if (split && split->isEmpty() && frame.plainFrom[size_t(k + 1)]) {
            // Words that read back as themselves: the line they make is these words from here.
            if (context.wrappers >= kMaxWrappers)
                return Level::blocked;
            ++context.wrappers;
            level = worse(level, worse(wordsOf(frame, start, start + 1, k, context), rateAt(frame, k + 1, context)));
            --context.wrappers;
            return level;
        }
        if (split) {
            QStringList rest;
            if (!split->isEmpty())
                rest << *split;
            for (qsizetype w = k + 1; w < frame.args.size(); ++w)
                rest << frame.args[w].value;
            return worse(level, worse(wordsOf(frame, start, start + 1, k, context), nested(rest.join(QLatin1Char(' ')), context)));
        }
        if (isAssignment(v)) {
            const QString variable = v.section(QLatin1Char('='), 0, 0);
            if (P::changesWhatRuns(variable))
                level = worse(level, Level::risky);
            if (P::carriesCommand(variable))
                level = worse(level, commandValue(v.section(QLatin1Char('='), 1), context));
        } else if (env.valueOptions.contains(v)) {
            ++k;
        } else if (!v.startsWith(QLatin1Char('-'))) {
            break; // the command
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
            if (!program.known || P::changesTrees(baseName(program.value)) || context.wrappers >= kMaxWrappers)
                return Level::blocked; // run over a whole tree
            Frame sub(frame.args.mid(k + 1, end - k - 1), false);
            ++context.wrappers;
            level = worse(level, worse(Level::risky, rateAt(sub, 0, context)));
            --context.wrappers;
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
    if (const auto code = rateCodeInArguments(name, frame.args, start, context))
        return worse(*code, wordsOf(frame, start, start + 1, n, context));
    auto given = [&](const char* word) {
        return std::any_of(frame.args.begin() + start + 1, frame.args.end(), [word](const Arg& a) { return a.value == QLatin1String(word); });
    };
    if (name == QLatin1String("gio") && frame.value(start + 1) == QLatin1String("trash") && given("--empty"))
        return Level::blocked; // the trash emptied: nothing in it comes back
    // A program the rating does not know may do anything: never a small change. ffmpeg told
    // never to overwrite (-n) only adds files.
    const bool addsFiles = name == QLatin1String("ffmpeg") && given("-n") && !given("-y");
    const bool known = P::changesLittle(name) || context.guessing || addsFiles;
    Level level = P::changesThings(name) || !known ? Level::risky : Level::moderate;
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
    const qsizetype key = start * 2 + (context.guessing ? 1 : 0);
    if (const auto it = frame.rated.constFind(key); it != frame.rated.constEnd())
        return *it;
    if (!context.spend(1))
        return Level::blocked;
    const Level level = rateProgram(frame, start, context);
    frame.rated.insert(key, level);
    return level;
}

} // namespace

Level commandValue(const QString& value, Context& context) { return worse(nested(value, context), editorCommand(value, context)); }

Level rateInvocation(QList<Arg> words, bool piped, Context& context)
{
    if (words.isEmpty())
        return Level::moderate;
    Frame frame(std::move(words), piped);
    return rateAt(frame, 0, context);
}

}
