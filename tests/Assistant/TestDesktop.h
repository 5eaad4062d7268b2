#pragma once
// A private desktop for tests that hand files and links to the desktop's default apps: XDG data
// and config folders in the test's home, a handler program made the default for calendar files
// and mailto links that saves what it is given, and test apps (.desktop files) that leave a mark
// when started.

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace TestDesktop {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

inline void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A private desktop whose default app for calendar files and mailto links is a small script
/// that saves what it is given into `out`.
struct HandlerDesktop {
    QString root = TestSupport::homeFolder() + "/desktop";
    QString out = root + "/out";
    std::unique_ptr<ScopedEnv> data, config;

    explicit HandlerDesktop(bool withHandler)
    {
        QDir().mkpath(out);
        data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", root + "/data");
        config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", root + "/config");
        if (!withHandler)
            return;
        const QString script = root + "/handler.sh";
        write(script, "#!/bin/sh\nout=\"$(dirname \"$0\")/out\"\n"
                      "if [ -f \"$1\" ]; then cat \"$1\" > \"$out/event.tmp\" && mv \"$out/event.tmp\" \"$out/event.ics\";\n"
                      "else printf '%s' \"$1\" > \"$out/url.tmp\" && mv \"$out/url.tmp\" \"$out/url.txt\"; fi\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        write(root + "/data/applications/quorvel-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + script.toUtf8()
                  + " %u\nMimeType=text/calendar;x-scheme-handler/mailto;\n");
        write(root + "/config/mimeapps.list", "[Default Applications]\ntext/calendar=quorvel-test-handler.desktop\n"
                                              "x-scheme-handler/mailto=quorvel-test-handler.desktop\n");
    }
    QByteArray received(const QString& name) const
    {
        const QString path = out + "/" + name;
        TestSupport::waitFor([&] { return QFileInfo::exists(path); }, std::chrono::seconds(10));
        return read(path);
    }
};

/// Installs an app called `name` whose start writes the file `out`/`name`.started.
inline void installApp(HandlerDesktop& desktop, const QString& name)
{
    const QString script = desktop.root + "/" + name + ".sh";
    write(script, "#!/bin/sh\ntouch \"" + (desktop.out + "/" + name + ".started").toUtf8() + "\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    write(desktop.root + "/data/applications/" + name.toLower() + ".desktop",
          "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + script.toUtf8() + "\n");
}

}
