// The page address of a real browser (Firefox ESR from Debian's packages, under Xvfb with the
// accessibility bus) showing a page of a loopback HTTP server, and the detector's rules. The
// Firefox test runs in its own ctest entry (SystemBrowser): it takes a while to start.

#include "Base/DebugConsole.h"
#include "Platform/X11FrontApp.h"
#include "System/BrowserURLDetector.h"
#include "System/PermissionsManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace std::chrono_literals;

namespace {
TextAccessibilityHelper::TargetApp target(const QString& bundle, qint64 pid)
{
    TextAccessibilityHelper::TargetApp app;
    app.bundleIdentifier = bundle;
    app.localizedName = bundle;
    app.processIdentifier = pid;
    return app;
}

/// Answers every request with one small page.
class LoopbackPage : public QTcpServer {
public:
    explicit LoopbackPage(QByteArray html)
        : m_html(std::move(html))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                  + QByteArray::number(m_html.size()) + "\r\nConnection: close\r\n\r\n" + m_html);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_html;
    QByteArray m_request;
};

/// Firefox with a throwaway profile in the test's home, accessibility forced on.
class Firefox {
public:
    bool start(const QString& url)
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("firefox"));
        if (program.isEmpty())
            return false;
        const QString profile = TestSupport::homeFolder() + QStringLiteral("/firefox-profile");
        QDir().mkpath(profile);
        QFile prefs(profile + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n");
        prefs.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), TestSupport::homeFolder());
        env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        // Containers give no user namespaces for the content sandbox.
        env.insert(QStringLiteral("MOZ_DISABLE_CONTENT_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                                  profile, url});
        return m_process.waitForStarted(10000);
    }
    ~Firefox()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
};
}

TEST(BrowserURLDetectorRules, KnownBrowsersAndGoogleDocsAddresses)
{
    for (const char* id : {"firefox-esr", "Firefox", "org.mozilla.firefox.desktop", "chromium", "google-chrome", "brave-browser",
                           "microsoft-edge", "vivaldi-stable", "opera"})
        EXPECT_TRUE(BrowserURLDetector::isSupportedBrowser(QString::fromLatin1(id))) << id;
    for (const char* id : {"", "quorvel-test-another-app", "firefoxish", "org.gnome.Epiphany"})
        EXPECT_FALSE(BrowserURLDetector::isSupportedBrowser(QString::fromLatin1(id))) << id;

    const struct {
        const char* url;
        bool docs;
    } cases[] = {
        {"https://docs.google.com/document/d/abc/edit", true},
        {"https://DOCS.Google.com/Spreadsheets/d/abc", true},
        {"https://docs.google.com/presentation/d/abc", true},
        {"https://docs.google.com/document", false},
        {"https://docs.google.com/forms/d/abc", false},
        {"https://example.com/document/d/abc", false},
        {"not a url at all", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserURLDetector::isGoogleDocsURL(QString::fromLatin1(c.url)), c.docs) << c.url;
}

TEST(BrowserURLDetectorRules, OtherAppsAndAppsOffTheBusGiveNoAddress)
{
    BrowserURLDetector detector;
    EXPECT_EQ(detector.detectURL(target(QStringLiteral("quorvel-test-another-app"), QCoreApplication::applicationPid())), std::nullopt);
    EXPECT_EQ(detector.detectURL(target(QStringLiteral("firefox-esr"), 0)), std::nullopt);
    EXPECT_EQ(detector.detectURL(target(QStringLiteral("firefox-esr"), 999999999)), std::nullopt);
}

TEST(BrowserURLDetectorFirefox, ReadsThePageAddressAndCachesItPerBrowser)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_BROWSER_TEST"))
        GTEST_SKIP() << "runs in the SystemBrowser ctest entry";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);

    LoopbackPage server("<!DOCTYPE html><html><head><title>Quorvel address test</title></head>"
                        "<body><p>A page to read the address of.</p><input value=\"https://elsewhere.example/\"></body></html>");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/quorvel-address-test.html").arg(server.serverPort());

    Firefox firefox;
    if (!firefox.start(url)) {
        if (TestSupport::insideTestServices())
            FAIL() << "Firefox ESR could not be started (scripts/packages/context.txt installs firefox-esr)";
        GTEST_SKIP() << "Firefox is not installed";
    }
    // Starting takes long on a busy machine: its window first, then its page.
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::forPid(firefox.pid()).has_value(); }, 150s))
        << firefox.output().toStdString();
    const auto window = X11FrontApp::forPid(firefox.pid());
    const QString bundle = window->wmClassClass.toLower(); // "firefox-esr"
    ASSERT_TRUE(BrowserURLDetector::isSupportedBrowser(bundle)) << bundle.toStdString();

    BrowserURLDetector detector;
    std::optional<QString> found;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        found = detector.detectURL(target(bundle, firefox.pid()));
        return found.has_value();
    }, 90s)) << firefox.output().toStdString();
    EXPECT_EQ(found.value_or(QString()), url);

    // The cache belongs to that browser: another browser gets nothing from it.
    EXPECT_EQ(detector.detectURL(target(QStringLiteral("chromium"), 999999999)), std::nullopt);
    EXPECT_EQ(detector.detectURL(target(bundle, firefox.pid())).value_or(QString()), url);
    EXPECT_TRUE(TestSupport::waitFor([] {
        const auto& logs = DebugConsole::shared().logs();
        return !logs.isEmpty() && logs.last().message.startsWith(QStringLiteral("Using cached URL: "));
    }, 2s));
    // The log says that an address was read, never which.
    const QString host = QUrl(url).host();
    for (const auto& entry : DebugConsole::shared().logs()) {
        EXPECT_FALSE(entry.message.contains(url)) << entry.message.toStdString();
        EXPECT_FALSE(entry.message.contains(host)) << entry.message.toStdString();
    }

    // The browser permission: granted for a browser that shows up on the accessibility bus.
    PermissionsManager permissions;
    EXPECT_TRUE(permissions.requestBrowserAutomation()) << permissions.problem(PermissionType::automationBrowser).toStdString();
    EXPECT_TRUE(permissions.hasBrowserAutomationPermission());
}
