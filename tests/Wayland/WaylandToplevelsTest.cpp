// The process of a window a wlroots compositor names only by its app id, found among the user's
// processes: a folder laid out as /proc stands in for the system's.
#include <gtest/gtest.h>

#include "Platform/WaylandToplevels.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
struct Process {
    qint64 pid;
    qint64 parent;
    qint64 start; ///< clock ticks since boot
    const char* exe;
    QList<QByteArray> args;
    const char* comm;
    QByteArray environment = "XDG_RUNTIME_DIR=/run/user/1000\0WAYLAND_DISPLAY=wayland-1\0";
};

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool lay(const QString& root, const Process& p)
{
    const QString folder = root + QLatin1Char('/') + QString::number(p.pid);
    if (!QDir().mkpath(folder) || !QFile::link(QString::fromLatin1(p.exe), folder + QStringLiteral("/exe")))
        return false;
    QByteArray stat = QByteArray::number(p.pid) + " (" + p.comm + ") S " + QByteArray::number(p.parent);
    for (int field = 5; field <= 21; ++field)
        stat += " 0";
    stat += ' ' + QByteArray::number(p.start) + " 0 0\n";
    return write(folder + QStringLiteral("/stat"), stat) && write(folder + QStringLiteral("/comm"), QByteArray(p.comm) + '\n')
        && write(folder + QStringLiteral("/cmdline"), p.args.join('\0') + '\0') && write(folder + QStringLiteral("/environ"), p.environment);
}
}

TEST(WaylandToplevels, ProcessOfAnAppId)
{
    QTemporaryDir apps;
    ASSERT_TRUE(apps.isValid());
    // A desktop file whose id is the app id, naming a program that is not.
    ASSERT_TRUE(QDir().mkpath(apps.filePath(QStringLiteral("applications"))));
    ASSERT_TRUE(write(apps.filePath(QStringLiteral("applications/org.example.Terminal.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Terminal\nExec=example-terminal --window %U\n"));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", apps.path().toUtf8());
    struct Case {
        const char* what;
        const char* appId;
        QList<Process> processes;
        qint64 expected;
    };
    const Case cases[] = {
        {"its program's name", "foot", {{40, 1, 100, "/usr/bin/foot", {"foot"}, "foot"}, {41, 1, 110, "/usr/bin/bash", {"bash"}, "bash"}}, 40},
        {"any case", "Alacritty", {{40, 1, 100, "/usr/bin/alacritty", {"alacritty"}, "alacritty"}}, 40},
        {"the last part of a reverse-domain id", "org.kde.kate", {{40, 1, 100, "/usr/bin/kate", {"kate", "notes.txt"}, "kate"}}, 40},
        {"a script after its interpreter", "gtk_field.py",
         {{40, 1, 100, "/usr/bin/python3.11", {"/usr/bin/python3", "/tmp/tests/gtk_field.py", "3"}, "python3"},
          {41, 1, 90, "/usr/bin/python3.11", {"/usr/bin/python3", "/tmp/other.py"}, "python3"}},
         40},
        {"the program its desktop file runs", "org.example.Terminal",
         {{40, 1, 100, "/usr/bin/example-terminal", {"example-terminal", "--window"}, "example-termina"}}, 40},
        {"the first of a tree, not its children", "firefox-esr",
         {{41, 40, 120, "/usr/lib/firefox-esr/firefox-esr", {"/usr/lib/firefox-esr/firefox-esr", "-contentproc"}, "Isolated Web Co"},
          {40, 1, 100, "/usr/lib/firefox-esr/firefox-esr", {"firefox-esr"}, "firefox-esr"},
          {42, 40, 130, "/usr/lib/firefox-esr/firefox-esr", {"/usr/lib/firefox-esr/firefox-esr", "-contentproc"}, "Web Content"}},
         40},
        {"of two instances, the newest", "foot",
         {{40, 1, 100, "/usr/bin/foot", {"foot"}, "foot"}, {41, 1, 300, "/usr/bin/foot", {"foot"}, "foot"}, {42, 1, 200, "/usr/bin/foot", {"foot"}, "foot"}},
         41},
        {"this session's before another's newer one", "foot",
         {{40, 1, 100, "/usr/bin/foot", {"foot"}, "foot"},
          {41, 1, 300, "/usr/bin/foot", {"foot"}, "foot", "XDG_RUNTIME_DIR=/tmp/other-session\0WAYLAND_DISPLAY=wayland-1\0"},
          {42, 1, 200, "/usr/bin/foot", {"foot"}, "foot", "WAYLAND_DISPLAY=/run/user/1000/wayland-1\0"}},
         42},
        {"another session's where this one has none", "foot",
         {{41, 1, 300, "/usr/bin/foot", {"foot"}, "foot", "XDG_RUNTIME_DIR=/tmp/other-session\0WAYLAND_DISPLAY=wayland-1\0"}}, 41},
        {"a script after the interpreter's option", "tool.py", {{40, 1, 100, "/usr/bin/python3.11", {"python3", "-u", "/opt/tool.py"}, "python3"}}, 40},
        {"none of that name", "gedit", {{40, 1, 100, "/usr/bin/foot", {"foot"}, "foot"}}, 0},
        {"no app id", "", {{40, 1, 100, "/usr/bin/foot", {"foot"}, "foot"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir proc;
        ASSERT_TRUE(proc.isValid());
        for (const Process& p : c.processes)
            ASSERT_TRUE(lay(proc.path(), p));
        ASSERT_TRUE(QDir().mkpath(proc.filePath(QStringLiteral("self")))); // not a process folder
        EXPECT_EQ(WaylandToplevels::processOfAppId(QString::fromLatin1(c.appId), proc.path(), QStringLiteral("/run/user/1000/wayland-1")), c.expected);
    }
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}
