#include "Assistant/ShellCommandSafety.h"

#include "Assistant/ShellLineReader.h"
#include "Assistant/ShellPrograms.h"
#include "Assistant/ShellRatingParts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ShellRating;
using ShellLineReader::Command;
using ShellLineReader::Word;
namespace P = ShellPrograms;

// ---- words as the program gets them ------------------------------------------------------------------

/// NAME=value as a shell reads it: the name and '=' unquoted, the value quoted or not.
bool isAssignmentWord(const Word& word)
{
    return !word.parts.isEmpty() && !word.parts.first().variable && !word.parts.first().quoted
        && isAssignment(word.parts.first().text);
}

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

Level rateLine(const QString& line, Context& context);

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
        if (P::isDownloader(baseName(w.expansion ? textOf(w, context) : w.value)))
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
    // "for name in words", "select name in words", "case word in": a loop's or a case's head,
    // whose words run nothing (their substitutions were rated above).
    static const QSet<QString> heads = {"for", "select", "case"};
    if (k > 0 && !command.words[k - 1].quoted && heads.contains(command.words[k - 1].value))
        return level;
    QList<Arg> args;
    for (qsizetype w = k; w < command.words.size(); ++w)
        args << fieldsOf(command.words[w], context);
    if (args.isEmpty())
        return level;
    level = worse(level, rateInvocation(std::move(args), command.piped || fedFromHere, context));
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
        if (context.exhausted())
            return Level::blocked;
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

ShellRating::Level ShellRating::nested(const QString& line, Context& context)
{
    if (context.depth >= kMaxDepth || !context.spend(line.size()))
        return Level::blocked;
    if (const auto it = context.lines.constFind(line); it != context.lines.constEnd())
        return *it;
    ++context.depth;
    // A line is a line: its programs are its commands, whatever guess led to it.
    const bool guessing = std::exchange(context.guessing, false);
    const Level level = rateLine(line, context);
    context.guessing = guessing;
    --context.depth;
    context.lines.insert(line, level);
    return level;
}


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
