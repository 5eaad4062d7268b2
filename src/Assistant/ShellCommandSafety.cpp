#include "Assistant/ShellCommandSafety.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <optional>

namespace {

using Level = ShellCommandSafety::Level;

Level worse(Level a, Level b) { return int(a) >= int(b) ? a : b; }

// ---- word lists -----------------------------------------------------------------------------------

/// Programs that only read, whose every option is harmless (the few that are not are checked
/// in `optionWritesOrRuns`).
const QSet<QString>& readOnlyPrograms()
{
    static const QSet<QString> set = {"ls", "pwd", "df", "du", "whoami", "id", "uptime", "uname", "free", "cal",
                                      "which", "wc", "head", "tail", "cat", "file", "stat", "echo", "ps", "lsblk",
                                      "nproc", "arch", "groups", "tty", "locale", "lscpu", "date"};
    return set;
}

const QSet<QString>& blockedPrograms()
{
    static const QSet<QString> set = {"sudo", "su", "doas", "pkexec", "runuser", "chroot", "shred", "wipefs", "fdisk",
                                      "sfdisk", "cfdisk", "gdisk", "sgdisk", "parted", "mkswap", "swapoff", "shutdown",
                                      "reboot", "halt", "poweroff", "init", "telinit", "userdel", "usermod", "passwd",
                                      "visudo", "chpasswd", "blkdiscard"};
    return set;
}

const QSet<QString>& shells()
{
    static const QSet<QString> set = {"sh", "bash", "zsh", "dash", "ksh", "mksh", "ash", "yash", "posh", "rbash",
                                      "fish", "csh", "tcsh"};
    return set;
}

/// Programs that run code given to them.
const QSet<QString>& interpreters()
{
    static const QSet<QString> set = {"python", "python2", "python3", "perl", "ruby", "node", "nodejs", "php",
                                      "lua", "luajit", "tclsh", "wish", "Rscript", "pwsh", "irb", "bun", "deno"};
    return set;
}

bool isInterpreter(const QString& name)
{
    static const QRegularExpression versioned(QStringLiteral("^(python|perl|ruby|php|lua)[0-9.]+$"));
    return interpreters().contains(name) || versioned.match(name).hasMatch();
}

const QSet<QString>& downloaders()
{
    static const QSet<QString> set = {"curl", "wget", "fetch", "aria2c", "nc", "ncat", "netcat", "socat", "lynx", "links"};
    return set;
}

const QSet<QString>& changingPrograms()
{
    static const QSet<QString> set = {"rm", "rmdir", "unlink", "mv", "cp", "dd", "chmod", "chown", "chgrp", "kill",
                                      "pkill", "killall", "truncate", "ln", "git", "curl", "wget", "ssh", "scp",
                                      "rsync", "apt", "apt-get", "dpkg", "pip", "pip3", "npm", "systemctl",
                                      "crontab", "sed", "tee", "mount", "umount", "tar", "unzip", "gio", "xdg-open",
                                      "docker", "make", "service", "ip", "iptables", "awk", "gawk", "mawk",
                                      "systemd-run"};
    return set;
}

/// Programs whose use through `find -exec` removes or rewrites a whole tree.
const QSet<QString>& treeChangers()
{
    static const QSet<QString> set = {"rm", "rmdir", "unlink", "shred", "truncate", "mv", "chmod", "chown", "chgrp", "dd"};
    return set;
}

const QSet<QString>& keywords()
{
    static const QSet<QString> set = {"if", "then", "else", "elif", "fi", "do", "done", "while", "until", "for",
                                      "in", "case", "esac", "select", "function", "{", "}", "!", "[[", "]]", "coproc"};
    return set;
}

QString baseName(const QString& program) { return program.section(QLatin1Char('/'), -1); }

bool isAssignment(const QString& text)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\+?="));
    return assignment.match(text).hasMatch();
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

/// A redirection target whose writing destroys a disk or the system.
bool isSystemWriteTarget(const QString& target)
{
    static const QRegularExpression system(
        QStringLiteral("^/(dev/(sd|nvme|hd|vd|xvd|mmcblk|disk|mapper|dm-|md|loop|mem|kmem|port)|etc/|boot/|usr/|bin/|sbin/|lib|proc/sys/|sys/)"));
    return system.match(target).hasMatch();
}

bool isHarmlessWriteTarget(const QString& target)
{
    return target == QLatin1String("/dev/null") || target == QLatin1String("/dev/stdout") || target == QLatin1String("/dev/stderr")
        || target == QLatin1String("/dev/tty");
}

/// Device and kernel files: endless or huge reads, or reads with effects.
bool isDevicePath(const QString& value, const QString& workingFolder)
{
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(value) ? value : workingFolder + QLatin1Char('/') + value);
    if (path.startsWith(QLatin1String("/..")))
        return true; // climbed above the root: where it lands is not told here
    for (const char* root : {"/dev", "/proc", "/sys", "/run"})
        if (path == QLatin1String(root) || path.startsWith(QLatin1String(root) + QLatin1Char('/')))
            return true;
    return false;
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

// ---- reading the line -------------------------------------------------------------------------------

struct Word {
    QString value;        ///< quotes, escapes and ANSI-C quoting taken out; expansions as written
    bool quoted = false;
    bool expansion = false; ///< $name, ${...}, $(...), `...`, <(...), >(...)
    bool ansiC = false;
    bool glob = false;      ///< an unquoted * ? or [
    bool globFirst = false; ///< ... as the first character
    bool tilde = false;
    bool brace = false;
    bool commandSubstitution = false; ///< code whose output becomes the word
    QStringList substitutions;        ///< the code of each substitution, to be rated as lines
    /// The word as literal pieces and simple variable references, for filling in variables;
    /// `resolvable` is false when some expansion is more than a variable.
    QList<std::pair<bool, QString>> parts; ///< (is a variable, text)
    bool resolvable = true;

    bool plain() const { return !expansion && !ansiC && !tilde && !brace; }
    void literal(QChar c)
    {
        value += c;
        if (!parts.isEmpty() && !parts.last().first)
            parts.last().second += c;
        else
            parts.append({false, QString(c)});
    }
};

struct Token {
    bool isOperator = false;
    QString op;
    Word word;
};

/// The index just past the `close` that matches the opening at `start - 1`, skipping quoted
/// text and nested pairs; -1 when the line ends first.
qsizetype matching(const QString& s, qsizetype start, QChar open, QChar close)
{
    int depth = 1;
    QChar quote;
    for (qsizetype i = start; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\') && quote == QLatin1Char('"'))
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

QString decodeAnsiC(const QString& s, qsizetype& i)
{
    // s[i] is just past "$'"; stops past the closing quote.
    QString out;
    auto hexDigits = [&](int most) {
        uint v = 0;
        int n = 0;
        while (n < most && i < s.size() && isxdigit(s[i].toLatin1())) {
            v = v * 16 + uint(QString(s[i]).toUInt(nullptr, 16));
            ++i;
            ++n;
        }
        return std::pair<uint, int>(v, n);
    };
    while (i < s.size()) {
        const QChar c = s[i++];
        if (c == QLatin1Char('\''))
            return out;
        if (c != QLatin1Char('\\') || i >= s.size()) {
            out += c;
            continue;
        }
        const QChar e = s[i++];
        switch (e.toLatin1()) {
        case 'a': out += QChar(7); break;
        case 'b': out += QChar(8); break;
        case 'e': case 'E': out += QChar(27); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QChar(10); break;
        case 'r': out += QChar(13); break;
        case 't': out += QChar(9); break;
        case 'v': out += QChar(11); break;
        case 'c':
            if (i < s.size())
                out += QChar(s[i++].unicode() & 0x1f);
            break;
        case 'x': {
            const auto [v, n] = hexDigits(2);
            if (n)
                out += QChar(char16_t(v));
            else
                out += QStringLiteral("\\x");
            break;
        }
        case 'u': case 'U': {
            const auto [v, n] = hexDigits(e == QLatin1Char('u') ? 4 : 8);
            if (n)
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&v), 1);
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                uint v = uint(e.unicode() - '0');
                for (int n = 1; n < 3 && i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('7'); ++n)
                    v = v * 8 + uint(s[i++].unicode() - '0');
                out += QChar(char16_t(v & 0xff));
            } else {
                out += e; // \\ \' \" \? and unknown escapes
            }
        }
    }
    return out;
}

class Lexer {
public:
    explicit Lexer(const QString& line) : s(line) {}

    QList<Token> tokens()
    {
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                flush();
                ++i;
            } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                flush();
                emitOperator(QStringLiteral(";"));
                ++i;
            } else if (c == QLatin1Char('#') && !inWord) {
                while (i < s.size() && s[i] != QLatin1Char('\n'))
                    ++i;
            } else if (c == QLatin1Char('\'')) {
                startWord();
                current.quoted = true;
                const qsizetype end = s.indexOf(QLatin1Char('\''), i + 1);
                const qsizetype stop = end < 0 ? s.size() : end;
                for (qsizetype k = i + 1; k < stop; ++k)
                    current.literal(s[k]);
                i = stop + 1;
            } else if (c == QLatin1Char('"')) {
                startWord();
                current.quoted = true;
                ++i;
                doubleQuoted();
            } else if (c == QLatin1Char('\\')) {
                startWord();
                if (i + 1 < s.size() && s[i + 1] != QLatin1Char('\n'))
                    current.literal(s[i + 1]);
                i += 2;
            } else if (c == QLatin1Char('$')) {
                startWord();
                dollar(false);
            } else if (c == QLatin1Char('`')) {
                startWord();
                backtick();
            } else if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && !inWord && peek(1) == QLatin1Char('(')) {
                startWord();
                substitution(i + 2, QLatin1Char('('), QLatin1Char(')'), true);
            } else if (QStringLiteral(";&|()<>").contains(c)) {
                operatorAt();
            } else {
                startWord();
                if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
                    current.glob = true;
                    current.globFirst = current.globFirst || current.value.isEmpty();
                } else if (c == QLatin1Char('~') && current.value.isEmpty()) {
                    current.tilde = true;
                } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
                    current.brace = true;
                }
                current.literal(c);
                ++i;
            }
        }
        flush();
        return out;
    }

private:
    QChar peek(qsizetype ahead) const { return i + ahead < s.size() ? s[i + ahead] : QChar(); }

    void startWord()
    {
        if (!inWord) {
            inWord = true;
            current = Word();
        }
    }

    void flush()
    {
        if (!inWord)
            return;
        inWord = false;
        // A lone { or } is a reserved word, not a brace expansion.
        if (!current.quoted && (current.value == QLatin1String("{") || current.value == QLatin1String("}")))
            current.brace = false;
        Token t;
        t.word = current;
        out.append(t);
    }

    void emitOperator(const QString& op)
    {
        Token t;
        t.isOperator = true;
        t.op = op;
        out.append(t);
    }

    void operatorAt()
    {
        // "2>file": a word of digits right before a redirection is its file descriptor.
        const QChar c = s[i];
        if (inWord && (c == QLatin1Char('<') || c == QLatin1Char('>')) && !current.quoted && !current.value.isEmpty()
            && std::all_of(current.value.begin(), current.value.end(), [](QChar d) { return d.isDigit(); })) {
            inWord = false;
        }
        flush();
        static const QStringList ops = {";;&", ";;", ";&", "&&", "&>>", "&>", "||", "|&", "<<<", "<<-", "<<", "<>", "<&",
                                        ">>", ">|", ">&", ";", "&", "|", "(", ")", "<", ">"};
        for (const QString& op : ops) {
            if (QStringView(s).mid(i).startsWith(op)) {
                i += op.size();
                emitOperator(op.startsWith(QLatin1String(";;")) || op == QLatin1String(";&") ? QStringLiteral(";") : op);
                return;
            }
        }
        ++i;
    }

    void doubleQuoted()
    {
        while (i < s.size()) {
            const QChar c = s[i];
            if (c == QLatin1Char('"')) {
                ++i;
                return;
            }
            if (c == QLatin1Char('\\') && i + 1 < s.size()) {
                const QChar n = s[i + 1];
                if (QStringLiteral("$`\"\\").contains(n)) {
                    current.literal(n);
                    i += 2;
                    continue;
                }
                if (n == QLatin1Char('\n')) {
                    i += 2;
                    continue;
                }
            }
            if (c == QLatin1Char('$')) {
                dollar(true);
                continue;
            }
            if (c == QLatin1Char('`')) {
                backtick();
                continue;
            }
            current.literal(c);
            ++i;
        }
    }

    void substitution(qsizetype start, QChar open, QChar close, bool processSubstitution)
    {
        const qsizetype end = matching(s, start, open, close);
        const qsizetype stop = end < 0 ? s.size() : end - 1;
        current.substitutions << s.mid(start, stop - start);
        current.expansion = true;
        current.commandSubstitution = true;
        current.resolvable = false;
        const QString raw = s.mid(i, (end < 0 ? s.size() : end) - i);
        current.value += raw;
        current.parts.append({false, raw});
        Q_UNUSED(processSubstitution);
        i = end < 0 ? s.size() : end;
    }

    void backtick()
    {
        qsizetype k = i + 1;
        QString code;
        while (k < s.size() && s[k] != QLatin1Char('`')) {
            if (s[k] == QLatin1Char('\\') && k + 1 < s.size())
                ++k;
            code += s[k++];
        }
        current.substitutions << code;
        current.expansion = true;
        current.commandSubstitution = true;
        current.resolvable = false;
        current.value += s.mid(i, k + 1 - i);
        i = std::min(k + 1, s.size());
    }

    void dollar(bool inDoubleQuotes)
    {
        const QChar n = peek(1);
        if (n == QLatin1Char('(')) {
            // $(...) and $((...)): the inside is code either way.
            substitution(i + 2, QLatin1Char('('), QLatin1Char(')'), false);
            return;
        }
        if (n == QLatin1Char('{')) {
            const qsizetype end = matching(s, i + 2, QLatin1Char('{'), QLatin1Char('}'));
            const qsizetype stop = end < 0 ? s.size() : end - 1;
            const QString inside = s.mid(i + 2, stop - (i + 2));
            static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            current.expansion = true;
            current.value += s.mid(i, (end < 0 ? s.size() : end) - i);
            if (simple.match(inside).hasMatch()) {
                current.parts.append({true, inside});
            } else {
                current.resolvable = false;
                current.substitutions << inside; // ${x:-$(...)} and the like: read what it holds
            }
            i = end < 0 ? s.size() : end;
            return;
        }
        if (n == QLatin1Char('\'') && !inDoubleQuotes) {
            i += 2;
            const QString decoded = decodeAnsiC(s, i);
            current.ansiC = true;
            current.quoted = true;
            for (const QChar d : decoded)
                current.literal(d);
            return;
        }
        if (n == QLatin1Char('"') && !inDoubleQuotes) {
            // $"..." is a translated string: read as double quotes.
            i += 2;
            current.quoted = true;
            doubleQuoted();
            return;
        }
        static const QRegularExpression name(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*|[0-9@*#?$!-])"));
        const auto m = name.match(QStringView(s).mid(i + 1));
        if (m.hasMatch()) {
            current.expansion = true;
            current.value += QLatin1Char('$') + m.captured(1);
            current.parts.append({true, m.captured(1)});
            i += 1 + m.capturedLength(1);
            return;
        }
        current.literal(QLatin1Char('$'));
        ++i;
    }

    const QString& s;
    qsizetype i = 0;
    bool inWord = false;
    Word current;
    QList<Token> out;
};

struct Redirect {
    QString op;
    Word target;
};

struct Command {
    QList<Word> words;
    QList<Redirect> redirects;
    QString before; ///< the separator in front: "", ";", "&&", "||", "|", "|&", "&", "(", ")"
    QString after;  ///< the separator behind
    bool piped = false;  ///< its standard input comes from another command
};

bool isRedirect(const QString& op)
{
    return op.startsWith(QLatin1Char('<')) || op.startsWith(QLatin1Char('>')) || op.startsWith(QLatin1String("&>"));
}

QList<Command> commandsOf(const QList<Token>& tokens)
{
    QList<Command> out;
    Command current;
    std::optional<QString> pendingRedirect;
    QList<bool> groups; // whether each open ( or { was entered from a pipe
    bool pipeNext = false;
    auto finish = [&](const QString& separator) {
        const bool empty = current.words.isEmpty() && current.redirects.isEmpty();
        current.after = separator;
        if (!empty)
            out.append(current);
        const bool inPipedGroup = !groups.isEmpty() && groups.last();
        current = Command();
        current.before = separator;
        const bool pipe = separator == QLatin1String("|") || separator == QLatin1String("|&");
        // "a | (b)" and "a | { b; }": what the group runs reads the pipe.
        pipeNext = pipe || (empty && pipeNext) || inPipedGroup;
        current.piped = pipeNext;
    };
    for (const Token& t : tokens) {
        if (!t.isOperator) {
            if (pendingRedirect) {
                current.redirects.append({*pendingRedirect, t.word});
                pendingRedirect.reset();
                continue;
            }
            const bool atStart = current.words.isEmpty();
            if (atStart && !t.word.quoted && t.word.value == QLatin1String("{"))
                groups.append(current.piped);
            if (!t.word.quoted && t.word.value == QLatin1String("}") && !groups.isEmpty())
                groups.removeLast();
            current.words.append(t.word);
            continue;
        }
        if (isRedirect(t.op)) {
            pendingRedirect = t.op;
            continue;
        }
        if (t.op == QLatin1String("(")) {
            const bool piped = current.piped && current.words.isEmpty();
            finish(t.op);
            groups.append(piped || (!groups.isEmpty() && groups.last()));
            current.piped = current.piped || groups.last();
            continue;
        }
        if (t.op == QLatin1String(")") && !groups.isEmpty())
            groups.removeLast();
        finish(t.op);
    }
    if (pendingRedirect)
        current.redirects.append({*pendingRedirect, Word()});
    finish(QString());
    return out;
}

// ---- rating ---------------------------------------------------------------------------------------------

struct Context {
    QString workingFolder;
    QHash<QString, QString> variables; ///< literal assignments made earlier in the line
    int depth = 0;
    bool sawDownloader = false;
    bool sawCodeRunner = false; ///< a shell or interpreter is started somewhere
};

Level rateLine(const QString& line, Context& context);

std::optional<QString> resolve(const Word& word, const Context& context)
{
    if (!word.expansion)
        return word.value;
    if (!word.resolvable)
        return std::nullopt;
    QString out;
    for (const auto& [isVariable, text] : word.parts) {
        if (!isVariable) {
            out += text;
            continue;
        }
        const auto it = context.variables.constFind(text);
        if (it == context.variables.constEnd())
            return std::nullopt;
        out += *it;
    }
    return out;
}

/// The word as the program would see it: filled in where possible, else as written.
QString valueOf(const Word& word, const Context& context) { return resolve(word, context).value_or(word.value); }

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

bool destructiveArguments(const QList<Word>& words, const Context& context)
{
    bool recursive = false, wide = false;
    for (const Word& w : words) {
        const QString v = valueOf(w, context);
        recursive = recursive || isRecursiveFlag(v);
        wide = wide || isWideTarget(v);
    }
    return recursive && wide;
}

struct Invocation {
    QList<Word> words;   ///< the program first
    bool piped = false;  ///< standard input from another command, a here-document or a here-string
};

Level rateInvocation(const Invocation& call, Context& context);

/// A wrapper runs another command given after its own options. Rather than trust a reading of
/// every wrapper's options (one misread option value would hide the command), each later word
/// is taken in turn as the start of that command, and the worst reading counts.
Level unwrapped(const Invocation& call, Context& context, bool feedsFromPipe = false)
{
    if (context.depth > 6)
        return Level::blocked;
    ++context.depth;
    Level level = Level::moderate;
    for (qsizetype k = 1; k < call.words.size() && level != Level::blocked; ++k)
        level = worse(level, rateInvocation({call.words.mid(k), call.piped || feedsFromPipe}, context));
    --context.depth;
    return level;
}

Level rateJoined(const QList<Word>& words, qsizetype from, Context& context)
{
    QStringList parts;
    for (qsizetype k = from; k < words.size(); ++k)
        parts << valueOf(words[k], context);
    if (context.depth > 6)
        return Level::blocked;
    ++context.depth;
    const Level level = rateLine(parts.join(QLatin1Char(' ')), context);
    --context.depth;
    return level;
}

Level rateCodeRunner(const Invocation& call, const QString& name, Context& context)
{
    context.sawCodeRunner = true;
    // Code read from a pipe, a here-document or a here-string: whatever produced it decides
    // what runs, and nothing here can see it.
    if (call.piped)
        return Level::blocked;
    const bool shell = shells().contains(name);
    Level level = Level::risky;
    for (qsizetype k = 1; k < call.words.size(); ++k) {
        const Word& w = call.words[k];
        // Code made by a substitution (sh -c "$(...)", bash <(...), python3 -c "$(...)").
        if (w.commandSubstitution)
            return Level::blocked;
        const QString v = valueOf(w, context);
        static const QRegularExpression codeFlag(QStringLiteral("^-[A-Za-z]*c[A-Za-z]*$"));
        if (shell && codeFlag.match(v).hasMatch() && !v.startsWith(QLatin1String("--"))) {
            // sh -c 'code' [name args...]: the first word that is not an option is the code.
            qsizetype c = k + 1;
            while (c < call.words.size() && valueOf(call.words[c], context).startsWith(QLatin1Char('-')))
                ++c;
            if (c < call.words.size()) {
                if (!resolve(call.words[c], context))
                    return worse(level, Level::risky);
                if (context.depth > 6)
                    return Level::blocked;
                ++context.depth;
                level = worse(level, rateLine(valueOf(call.words[c], context), context));
                --context.depth;
            }
            return level;
        }
    }
    return level;
}

Level rateFind(const Invocation& call, Context& context)
{
    Level level = Level::moderate;
    for (qsizetype k = 1; k < call.words.size(); ++k) {
        const QString v = valueOf(call.words[k], context);
        if (v == QLatin1String("-delete"))
            return Level::blocked; // a recursive removal
        if (v == QLatin1String("-fprint") || v == QLatin1String("-fprint0") || v == QLatin1String("-fprintf") || v == QLatin1String("-fls"))
            level = worse(level, Level::risky);
        if (v == QLatin1String("-exec") || v == QLatin1String("-execdir") || v == QLatin1String("-ok") || v == QLatin1String("-okdir")) {
            qsizetype end = k + 1;
            while (end < call.words.size()) {
                const QString e = valueOf(call.words[end], context);
                if (e == QLatin1String(";") || e == QLatin1String("+"))
                    break;
                ++end;
            }
            const QList<Word> sub = call.words.mid(k + 1, end - k - 1);
            if (sub.isEmpty())
                continue;
            if (const auto program = resolve(sub.first(), context); !program || treeChangers().contains(baseName(*program)))
                return Level::blocked; // run over a whole tree
            level = worse(level, worse(Level::risky, rateInvocation({sub, false}, context)));
            k = end;
        }
    }
    return level;
}

Level rateInvocation(const Invocation& call, Context& context)
{
    if (call.words.isEmpty())
        return Level::moderate;
    const QList<Word>& words = call.words;
    const auto program = resolve(words.first(), context);
    if (!program) {
        // A program that is only known when the line runs.
        return destructiveArguments(words.mid(1), context) ? Level::blocked : Level::risky;
    }
    const QString name = baseName(*program);
    if (blockedPrograms().contains(name) || name.startsWith(QLatin1String("mkfs")))
        return Level::blocked;

    // Wrappers: what they run is rated in their place.
    if (name == QLatin1String("env")) {
        for (qsizetype k = 1; k < words.size(); ++k) {
            // env -S 'a b c' splits its argument into a command line.
            const QString v = valueOf(words[k], context);
            if (v == QLatin1String("-S") || v == QLatin1String("--split-string"))
                return worse(unwrapped(call, context), rateJoined(words, k + 1, context));
            if (v.startsWith(QLatin1String("--split-string=")) || (v.startsWith(QLatin1String("-S")) && v.size() > 2)) {
                QList<Word> rest = words.mid(k + 1);
                Word first;
                first.value = v.startsWith(QLatin1String("-S")) ? v.mid(2) : v.section(QLatin1Char('='), 1);
                rest.prepend(first);
                return worse(unwrapped(call, context), rateJoined(rest, 0, context));
            }
        }
        return unwrapped(call, context);
    }
    static const QSet<QString> wrappers = {"timeout", "nice", "nohup", "setsid", "builtin", "unbuffer", "time", "exec",
                                           "stdbuf", "ionice", "chrt", "taskset", "command", "busybox", "catchsegv",
                                           "systemd-inhibit", "firejail", "strace", "ltrace", "gdb", "valgrind"};
    if (wrappers.contains(name))
        return unwrapped(call, context);
    if (name == QLatin1String("xargs")) {
        // Its input becomes arguments: fed from a pipe, a shell it starts runs that input.
        return unwrapped(call, context, true);
    }
    if (name == QLatin1String("flock") || name == QLatin1String("watch")) {
        // flock -c 'line', watch 'line': a line for the shell; else a command after the options.
        Level level = unwrapped(call, context);
        for (qsizetype k = 1; k < words.size() && level != Level::blocked; ++k)
            level = worse(level, rateJoined(words, k, context));
        return level;
    }
    if (name == QLatin1String("eval")) {
        context.sawCodeRunner = true;
        for (qsizetype k = 1; k < words.size(); ++k)
            if (!resolve(words[k], context))
                return words[k].commandSubstitution ? Level::blocked : Level::risky;
        return worse(Level::risky, rateJoined(words, 1, context));
    }
    if (name == QLatin1String(".") || name == QLatin1String("source")) {
        context.sawCodeRunner = true;
        if (call.piped || std::any_of(words.begin() + 1, words.end(), [](const Word& w) { return w.commandSubstitution; }))
            return Level::blocked;
        return Level::risky;
    }

    if (shells().contains(name) || isInterpreter(name))
        return rateCodeRunner(call, name, context);
    if (name == QLatin1String("find"))
        return rateFind(call, context);
    if (name == QLatin1String("rm") || name == QLatin1String("chmod") || name == QLatin1String("chown") || name == QLatin1String("chgrp")) {
        for (qsizetype k = 1; k < words.size(); ++k) {
            const QString v = valueOf(words[k], context);
            if (isRecursiveFlag(v) || isWideTarget(v))
                return Level::blocked;
        }
        return Level::risky;
    }
    if (name == QLatin1String("dd")) {
        for (qsizetype k = 1; k < words.size(); ++k)
            if (isSystemWriteTarget(valueOf(words[k], context).section(QLatin1Char('='), 1)) && valueOf(words[k], context).startsWith(QLatin1String("of=")))
                return Level::blocked;
        return Level::risky;
    }
    if (changingPrograms().contains(name))
        return Level::risky;
    return Level::moderate;
}

/// Whether one command, as written, is one plain use of an allow-listed reader.
bool plainReader(const Command& command, qsizetype programIndex, const Context& context)
{
    if (programIndex != 0 || !command.redirects.isEmpty())
        return false;
    const Word& program = command.words.first();
    if (!program.plain() || program.glob || program.value.contains(QLatin1Char('/')) || !readOnlyPrograms().contains(program.value))
        return false;
    for (qsizetype k = 1; k < command.words.size(); ++k) {
        const Word& w = command.words[k];
        if (!w.plain() || !globStaysHere(w) || optionWritesOrRuns(program.value, w.value) || isDevicePath(w.value, context.workingFolder))
            return false;
        if (w.value.contains(QLatin1Char('\n')) || w.value.contains(QLatin1Char('\r')))
            return false;
    }
    return true;
}

/// Rates one command; `safe` tells whether it is a plain reader.
Level rateCommand(const Command& command, Context& context, bool& safe)
{
    safe = false;
    Level level = Level::moderate;
    // Leading assignments (remembered when literal, for the commands after) and reserved words.
    qsizetype k = 0;
    while (k < command.words.size()) {
        const Word& w = command.words[k];
        if (!w.quoted && isAssignment(w.value)) {
            const qsizetype eq = w.value.indexOf(QLatin1Char('='));
            const QString variable = w.value.left(eq).remove(QLatin1Char('+'));
            if (!w.expansion && !w.ansiC)
                context.variables.insert(variable, w.value.mid(eq + 1));
            else
                context.variables.remove(variable);
            // LD_PRELOAD=..., PATH=...: what runs is not what the line names.
            static const QRegularExpression loader(QStringLiteral("^(LD_|PATH=|BASH_ENV=|ENV=|IFS=|PROMPT_COMMAND=)"));
            if (loader.match(w.value).hasMatch())
                level = worse(level, Level::risky);
            ++k;
            continue;
        }
        if (!w.quoted && keywords().contains(w.value)) {
            ++k;
            continue;
        }
        break;
    }
    // What every word holds: substitutions are code of their own.
    for (const Word& w : command.words) {
        for (const QString& code : w.substitutions) {
            if (context.depth > 6)
                return Level::blocked;
            ++context.depth;
            level = worse(level, rateLine(code, context));
            --context.depth;
        }
        if (downloaders().contains(baseName(valueOf(w, context))))
            context.sawDownloader = true;
    }
    bool fedFromHere = false;
    for (const Redirect& r : command.redirects) {
        for (const QString& code : r.target.substitutions) {
            ++context.depth;
            level = worse(level, context.depth > 6 ? Level::blocked : rateLine(code, context));
            --context.depth;
        }
        const QString target = valueOf(r.target, context);
        if (r.op == QLatin1String("<<") || r.op == QLatin1String("<<-") || r.op == QLatin1String("<<<")) {
            fedFromHere = true;
            continue;
        }
        if (r.op == QLatin1String("<") || r.op == QLatin1String("<&"))
            continue;
        if (r.op == QLatin1String(">&") || r.op == QLatin1String("<&")) {
            static const QRegularExpression descriptor(QStringLiteral("^[0-9]+-?$|^-$"));
            if (descriptor.match(target).hasMatch())
                continue;
        }
        if (isSystemWriteTarget(target))
            return Level::blocked;
        if (!isHarmlessWriteTarget(target))
            level = worse(level, Level::risky); // writes a file
    }
    if (k >= command.words.size())
        return level; // assignments or redirections alone
    level = worse(level, rateInvocation({command.words.mid(k), command.piped || fedFromHere}, context));
    safe = level == Level::moderate && plainReader(command, k, context);
    return level;
}

Level rateLine(const QString& line, Context& context)
{
    const QList<Command> commands = commandsOf(Lexer(line).tokens());
    if (commands.isEmpty())
        return Level::moderate;
    Level level = Level::safe;
    bool allSafe = true;
    for (const Command& command : commands) {
        bool safe = false;
        level = worse(level, rateCommand(command, context, safe));
        static const QSet<QString> chaining = {"", ";", "&&", "||", "|", "|&"};
        allSafe = allSafe && safe && chaining.contains(command.before) && chaining.contains(command.after);
    }
    if (level == Level::blocked)
        return level;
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

ShellCommandSafety::Level ShellCommandSafety::rate(const QString& line, const QString& workingFolder)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return Level::blocked;
    // A dangerous program named anywhere, even inside a quoted script of an interpreter.
    for (const QString& name : rawNames(trimmed))
        if (blockedPrograms().contains(name) || name.startsWith(QLatin1String("mkfs")))
            return Level::blocked;
    // The fork bomb and its relatives.
    if (trimmed.contains(QLatin1String(":(){")) || trimmed.contains(QLatin1String(":|:")))
        return Level::blocked;
    Context context;
    context.workingFolder = workingFolder.isEmpty() ? QDir::homePath() : workingFolder;
    return rateLine(trimmed, context);
}

QString ShellCommandSafety::program(const QString& line)
{
    const QList<Command> commands = commandsOf(Lexer(line).tokens());
    Context context;
    for (const Command& command : commands) {
        for (const Word& w : command.words) {
            if (!w.quoted && (isAssignment(w.value) || keywords().contains(w.value)))
                continue;
            return baseName(valueOf(w, context));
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
