#include "Platform/DesktopApps.h"

#include "Platform/X11FrontApp.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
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

std::optional<DesktopApp> readEntry(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inEntry = false;
    QHash<QString, QString> keys;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    DesktopApp app;
    app.id = id;
    app.name = unescape(keys.value(QStringLiteral("Name")));
    app.path = path;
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

QList<DesktopApp> installed()
{
    QList<DesktopApp> apps;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // Files in sub-folders get ids with '-' in place of '/'.
        QStringList stack{QString()};
        while (!stack.isEmpty()) {
            const QString sub = stack.takeLast();
            QDir here(dir.filePath(sub));
            for (const QFileInfo& info : here.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString relative = sub.isEmpty() ? info.fileName() : sub + QLatin1Char('/') + info.fileName();
                if (info.isDir()) {
                    stack << relative;
                    continue;
                }
                if (!info.fileName().endsWith(QLatin1String(".desktop")))
                    continue;
                QString id = relative;
                id.chop(8);
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))
                    continue;
                seen.insert(id); // a hidden entry in an earlier folder hides the later ones too
                if (auto app = readEntry(info.filePath(), id))
                    apps << *app;
            }
        }
    }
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
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> windows;
    if (clientList && XGetWindowProperty(d, DefaultRootWindow(d), clientList, 0, 4096, False, XA_WINDOW, &type, &format,
                                         &count, &after, &data) == Success && data && format == 32)
        windows.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    XCloseDisplay(d);
    // Describe each window through the shared reader (pid, WM_CLASS, title).
    for (unsigned long w : windows) {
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

bool closeWindow(unsigned long windowId)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(windowId);
    event.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // source: a pager
    const Status sent = XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0;
}

}
