// The About window's links go through the desktop's own link opener to the handlers a user has
// chosen: here test handlers registered in a temporary XDG folder.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "UI/Help/AboutView.h"
#include "UI/Help/WhatsNewView.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// A handler for `scheme` that appends each link it gets to `<dir>/opened.txt`.
void registerHandler(const QTemporaryDir& dir, const QString& scheme)
{
    const QString script = dir.filePath("record-" + scheme + ".sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(dir.filePath("opened.txt")).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("data/applications"));
    QFile desktop(dir.filePath("data/applications/test-" + scheme + ".desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write(QString("[Desktop Entry]\nType=Application\nName=Test %1\nExec=%2 %u\nMimeType=x-scheme-handler/%1;\n").arg(scheme, script).toUtf8());
    desktop.close();
    QDir().mkpath(dir.filePath("config"));
    QFile list(dir.filePath("config/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::Append));
    if (list.size() == 0)
        list.write("[Default Applications]\n");
    list.write(QString("x-scheme-handler/%1=test-%1.desktop\n").arg(scheme).toUtf8());
}

QStringList opened(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("opened.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
}

TEST(HelpScreens, SupportAndChangelogReachTheDesktopsHandlers)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    if (QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    QTemporaryDir dir;
    registerHandler(dir, "mailto");
    registerHandler(dir, "https");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_DATA_DIRS", dir.filePath("data").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("BROWSER");

    ReportService reports;
    BuildInfo info{"0.1.0", "1", "https://maker.example", "help@maker.example", {}, {}};
    AboutView about(reports.service, info, AppEdition::direct, {});
    about.linkButton("Support")->click();
    EXPECT_TRUE(TestSupport::waitFor([&] { return opened(dir).contains("mailto:help@maker.example"); }, std::chrono::seconds(15))) << opened(dir).join(", ").toStdString();
    about.linkButton("Changelog")->click();
    EXPECT_TRUE(TestSupport::waitFor([&] { return opened(dir).contains("https://maker.example/mac-app/changelog"); }, std::chrono::seconds(15)))
        << opened(dir).join(", ").toStdString();
    EXPECT_FALSE(opened(dir).contains("https://maker.example")); // only what was pressed
}
