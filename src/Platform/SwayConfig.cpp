#include "Platform/SwayConfig.h"

#include "Platform/UserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SwayConfig {
namespace {

constexpr int maxIncludeDepth = 16;
constexpr qint64 maxFileSize = 1 << 20;

/// A line's words as sway splits them: quoted words keep their spaces (the quotes stay, as
/// sway hands them on to the command).
QStringList words(const QString& line)
{
    QStringList out;
    QString word;
    QChar quote;
    bool inWord = false;
    for (QChar c : line) {
        if (!quote.isNull()) {
            word += c;
            if (c == quote)
                quote = QChar();
        } else if (c.isSpace()) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
        } else {
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out << word;
    return out;
}

QString unquoted(QString word)
{
    if (word.size() >= 2 && (word.front() == QLatin1Char('"') || word.front() == QLatin1Char('\'')) && word.back() == word.front())
        word = word.mid(1, word.size() - 2);
    return word;
}

class Reader {
public:
    explicit Reader(const QProcessEnvironment& env) : m_env(env) {}

    void readText(const QString& text, const QString& path, int depth)
    {
        if (!path.isEmpty())
            m_read.insert(QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
        QStringList blocks; // the opening lines of the blocks the line is in, outermost first
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('}'))) {
                if (!blocks.isEmpty())
                    blocks.removeLast();
                continue;
            }
            const bool opens = line.endsWith(QLatin1Char('{'));
            if (opens)
                line = line.chopped(1).trimmed();
            const QString whole = blocks.isEmpty() ? line : blocks.last() + QLatin1Char(' ') + line;
            if (opens)
                blocks << whole;
            else
                command(words(whole), path, depth);
        }
    }

    QHash<QString, Binding> bound() const { return m_bound; }

private:
    QString withVariables(QString text) const
    {
        // Longest first, so that $mod doesn't eat a part of $modifier.
        QStringList names = m_variables.keys();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& name : names)
            text.replace(name, m_variables.value(name));
        return text;
    }

    void command(const QStringList& w, const QString& path, int depth)
    {
        const QString name = w.value(0);
        if (name == QLatin1String("set") && w.size() >= 3 && w[1].startsWith(QLatin1Char('$'))) {
            m_variables.insert(w[1], withVariables(w.mid(2).join(QLatin1Char(' '))));
        } else if (name == QLatin1String("include") && w.size() >= 2) {
            include(withVariables(w.mid(1).join(QLatin1Char(' '))), path, depth);
        } else if (name == QLatin1String("mode")) {
            qsizetype i = 1;
            while (i < w.size() && w[i].startsWith(QLatin1String("--")))
                ++i;
            if (i + 1 < w.size() && w[i + 1] == QLatin1String("bindsym"))
                binding(w.mid(i + 1), unquoted(withVariables(w[i])));
        } else if (name == QLatin1String("bindsym")) {
            binding(w, QString());
        }
    }

    void binding(const QStringList& w, const QString& mode)
    {
        static const QRegularExpression option(
            QStringLiteral("\\s(--dictation-key-down|--dictation-key-up|--toggle-dictation|--read-selection)(?=[\\s'\"]|$)"));
        qsizetype i = 1;
        while (i < w.size() && w[i].startsWith(QLatin1String("--")))
            ++i;
        if (i + 1 >= w.size() || w[i + 1] != QLatin1String("exec"))
            return;
        const QRegularExpressionMatch match = option.match(QLatin1Char(' ') + withVariables(w.mid(i + 2).join(QLatin1Char(' '))));
        if (!match.hasMatch())
            return;
        const QString command = match.captured(1);
        const auto known = m_bound.constFind(command);
        // The default mode's binding is the one a user meets; a mode's only where there is none.
        if (known == m_bound.constEnd() || (!known->mode.isEmpty() && mode.isEmpty()))
            m_bound.insert(command, {withVariables(w[i]), mode});
    }

    /// `pattern` as sway expands it: `~` and environment variables, relative to the folder of
    /// the file that names it, a glob in its last part matching files in name order.
    QStringList expand(QString pattern, const QString& path) const
    {
        pattern = unquoted(pattern.trimmed());
        if (pattern == QLatin1String("~") || pattern.startsWith(QLatin1String("~/")))
            pattern.replace(0, 1, m_env.value(QStringLiteral("HOME")));
        static const QRegularExpression variable(QStringLiteral("\\$(\\{([A-Za-z_][A-Za-z0-9_]*)\\}|([A-Za-z_][A-Za-z0-9_]*))"));
        QString expanded;
        qsizetype at = 0;
        for (auto it = variable.globalMatch(pattern); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            expanded += pattern.mid(at, m.capturedStart() - at);
            expanded += m_env.value(m.captured(2).isEmpty() ? m.captured(3) : m.captured(2));
            at = m.capturedEnd();
        }
        expanded += pattern.mid(at);
        if (QDir::isRelativePath(expanded)) {
            if (path.isEmpty())
                return {};
            expanded = QFileInfo(path).absoluteDir().filePath(expanded);
        }
        const QFileInfo info(expanded);
        static const QRegularExpression glob(QStringLiteral("[*?\\[]"));
        if (!info.fileName().contains(glob))
            return {expanded};
        QStringList files;
        const QDir folder = info.absoluteDir();
        for (const QString& name : folder.entryList({info.fileName()}, QDir::Files | QDir::Readable, QDir::Name))
            files << folder.filePath(name);
        return files;
    }

    void include(const QString& pattern, const QString& path, int depth)
    {
        if (depth >= maxIncludeDepth)
            return;
        for (const QString& file : expand(pattern, path)) {
            const QString canonical = QFileInfo(file).canonicalFilePath();
            if (canonical.isEmpty() || m_read.contains(canonical))
                continue; // missing, or read already (a loop of includes ends here)
            QFile f(canonical);
            if (f.size() > maxFileSize || !f.open(QIODevice::ReadOnly))
                continue;
            readText(QString::fromUtf8(f.readAll()), canonical, depth + 1);
        }
    }

    QProcessEnvironment m_env;
    QSet<QString> m_read;
    QHash<QString, QString> m_variables;
    QHash<QString, Binding> m_bound;
};

pid_t peerPid(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    ::close(fd);
    return ok ? peer.pid : 0;
}

}

QHash<QString, Binding> boundCommands(const QString& text, const QString& path, const QProcessEnvironment& env)
{
    Reader reader(env);
    reader.readText(text, path, 0);
    return reader.bound();
}

QString configPath(const QString& socket, QProcessEnvironment* envOut)
{
    const pid_t sway = socket.isEmpty() ? 0 : peerPid(socket);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const UserProcesses processes;
    if (sway > 0) {
        const QHash<QByteArray, QByteArray> environ = processes.environment(sway);
        if (!environ.isEmpty())
            env.clear();
        for (auto it = environ.cbegin(); it != environ.cend(); ++it)
            env.insert(QString::fromLocal8Bit(it.key()), QString::fromLocal8Bit(it.value()));
    }
    if (envOut)
        *envOut = env;
    if (sway > 0) {
        const QList<QByteArray> args = processes.arguments(sway);
        for (qsizetype i = 1; i < args.size(); ++i) {
            QString given;
            if ((args[i] == "-c" || args[i] == "--config") && i + 1 < args.size())
                given = QFile::decodeName(args[i + 1]);
            else if (args[i].startsWith("--config="))
                given = QFile::decodeName(args[i].mid(9));
            if (given.isEmpty())
                continue;
            if (QDir::isRelativePath(given))
                given = QDir(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(sway)).symLinkTarget()).filePath(given);
            return given;
        }
    }
    // sway's own places, in its order.
    const QString home = env.value(QStringLiteral("HOME"));
    QString configHome = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome.isEmpty())
        configHome = home + QStringLiteral("/.config");
    for (const QString& candidate : {home + QStringLiteral("/.sway/config"), configHome + QStringLiteral("/sway/config"),
                                     home + QStringLiteral("/.i3/config"), configHome + QStringLiteral("/i3/config"),
                                     QStringLiteral("/etc/sway/config"), QStringLiteral("/etc/i3/config")})
        if (QFileInfo(candidate).isFile())
            return candidate;
    return {};
}

}
