#pragma once
// A shell line read the way a POSIX shell reads it, for rating before anything runs it: words
// with their quotes, backslashes and ANSI-C quoting ($'\x72m' is "rm") taken out, command and
// process substitutions kept as code of their own, variable references kept as parts to be
// filled in, redirections, and the commands the operators ; & && || | ( ) and new lines make.
// One pass over the line: time linear in its length.

#include <QList>
#include <QString>
#include <QStringList>

namespace ShellLineReader {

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
    struct Part {
        bool variable = false; ///< `text` names a variable
        bool quoted = false;   ///< inside quotes: a variable's value is not split into words
        QString text;
    };
    QList<Part> parts;
    bool resolvable = true;

    bool plain() const { return !expansion && !ansiC && !tilde && !brace; }
    void literal(QChar c, bool inQuotes)
    {
        value += c;
        if (!parts.isEmpty() && !parts.last().variable && parts.last().quoted == inQuotes)
            parts.last().text += c;
        else
            parts.append({false, inQuotes, QString(c)});
    }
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

/// The commands of `line`, in order.
QList<Command> commands(const QString& line);

}
