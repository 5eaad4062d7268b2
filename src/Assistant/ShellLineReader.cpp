#include "Assistant/ShellLineReader.h"

#include <QRegularExpression>
#include <QStringView>
#include <algorithm>
#include <cctype>
#include <optional>

namespace ShellLineReader {

namespace {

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
                    current.literal(s[k], true);
                i = stop + 1;
            } else if (c == QLatin1Char('"')) {
                startWord();
                current.quoted = true;
                ++i;
                doubleQuoted();
            } else if (c == QLatin1Char('\\')) {
                startWord();
                if (i + 1 < s.size() && s[i + 1] != QLatin1Char('\n'))
                    current.literal(s[i + 1], true);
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
                current.literal(c, false);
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
                    current.literal(n, true);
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
            current.literal(c, true);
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
        current.parts.append({false, false, raw});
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
                current.parts.append({true, inDoubleQuotes, inside});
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
                current.literal(d, true);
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
            current.parts.append({true, inDoubleQuotes, m.captured(1)});
            i += 1 + m.capturedLength(1);
            return;
        }
        current.literal(QLatin1Char('$'), inDoubleQuotes);
        ++i;
    }

    const QString& s;
    qsizetype i = 0;
    bool inWord = false;
    Word current;
    QList<Token> out;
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

} // namespace

QList<Command> commands(const QString& line) { return commandsOf(Lexer(line).tokens()); }

}
