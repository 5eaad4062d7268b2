#include "Platform/DesktopApps.h"

#include "Platform/X11FrontApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>

namespace {
std::optional<DesktopApp> visibleApplication(const DesktopApps::Entry& entry)
{
    const auto& keys = entry.values;
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    DesktopApp app;
    app.id = entry.id;
    app.name = DesktopApps::unescape(keys.value(QStringLiteral("Name")));
    app.path = entry.path;
    app.exec = DesktopApps::splitExec(keys.value(QStringLiteral("Exec")));
    if (app.name.isEmpty() || app.exec.isEmpty())
        return std::nullopt;
    return app;
}
}

namespace DesktopApps {

QStringList applicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << d + QStringLiteral("/applications");
    return folders;
}

QString unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar c = value[++i];
            out += c == QLatin1Char('s') ? QStringLiteral(" ") : c == QLatin1Char('n') ? QStringLiteral("\n")
                 : c == QLatin1Char('t') ? QStringLiteral("\t") : QString(c);
        } else {
            out += value[i];
        }
    }
    return out;
}

QHash<QString, QString> readEntryGroup(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(QLatin1Char('[')))
            continue; // a localised value
        values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

QString desktopIdForPath(const QString& path, const QStringList& folders)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : folders) {
        const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
        if (clean.startsWith(base)) {
            QString relative = clean.mid(base.size());
            relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (relative.endsWith(QLatin1String(".desktop")))
                relative.chop(8);
            return relative;
        }
    }
    QString name = QFileInfo(clean).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

QList<Entry> entries(const QStringList& folders)
{
    QList<Entry> out;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        paths.sort(); // the same order on every file system
        for (const QString& path : std::as_const(paths)) {
            const QString id = desktopIdForPath(path, {folder});
            if (seen.contains(id))
                continue;
            seen.insert(id); // a hidden entry in an earlier folder hides the later ones too
            out.append({id, path, readEntryGroup(path)});
        }
    }
    return out;
}

QList<DesktopApp> installed()
{
    QList<DesktopApp> apps;
    for (const Entry& entry : entries(applicationFolders()))
        if (auto app = visibleApplication(entry))
            apps << *app;
    return apps;
}

QStringList splitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args << current;
    // Field codes (%f, %U, %i...) stand for nothing when launching without files; "%%" is "%".
    QStringList out;
    for (QString a : args) {
        if (a.size() == 2 && a[0] == QLatin1Char('%') && a[1] != QLatin1Char('%'))
            continue;
        a.replace(QStringLiteral("%%"), QStringLiteral("%"));
        out << a;
    }
    return out;
}

bool launch(const DesktopApp& app, QString* error)
{
    if (app.exec.isEmpty()) {
        if (error)
            *error = QStringLiteral("the desktop file has no Exec line");
        return false;
    }
    qint64 pid = 0;
    const bool ok = QProcess::startDetached(app.exec.front(), app.exec.mid(1), QString(), &pid);
    if (!ok && error)
        *error = QStringLiteral("could not start ") + app.exec.front();
    return ok;
}

QList<RunningWindow> runningWindows()
{
    QList<RunningWindow> out;
    for (unsigned long w : X11FrontApp::clientWindows()) {
        RunningWindow rw;
        rw.windowId = w;
        if (auto app = X11FrontApp::describeWindow(w)) {
            rw.pid = app->pid;
            rw.name = app->displayName();
            rw.title = app->title;
        }
        out << rw;
    }
    return out;
}

bool closeWindow(unsigned long windowId) { return X11FrontApp::closeWindow(windowId); }

}
