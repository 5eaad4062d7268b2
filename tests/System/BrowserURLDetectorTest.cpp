// The page address of a real browser (Firefox ESR from Debian's packages, under Xvfb with the
// accessibility bus) showing a page of a loopback HTTP server, and the detector's rules. The
// browser tests (Firefox, and Chromium as started from the menu) run in their own ctest entry
// (SystemBrowser): they take a while to start.

#include "Base/DebugConsole.h"
#include "Platform/X11FrontApp.h"
#include "System/BrowserURLDetector.h"
#include "System/PermissionsManager.h"
#include "DesktopApps.h"
#include "TestSupport.h"

#include <QThread>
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

    FirefoxProcess firefox;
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

    // The cache belongs to that browser: another browser gets nothing from it. Asked at once
    // (the address was just read, and is kept for BrowserURLDetector::cacheDuration), the
    // browser's own is taken from it.
    EXPECT_EQ(detector.detectURL(target(QStringLiteral("chromium"), 999999999)), std::nullopt);
    EXPECT_EQ(detector.detectURL(target(bundle, firefox.pid())).value_or(QString()), url);
    EXPECT_TRUE(TestSupport::waitFor([] {
        const auto& logs = DebugConsole::shared().logs();
        return !logs.isEmpty() && logs.last().message.startsWith(QStringLiteral("Using cached URL: "));
    }, 2s));

    // Asked without waiting, the browser's tree is read off the main thread: the call returns
    // before the answer, which comes on the main thread.
    BrowserURLDetector fresh;
    std::optional<std::optional<QString>> posted;
    bool onMain = false;
    fresh.detectURL(target(bundle, firefox.pid()), [&](std::optional<QString> url) {
        posted = url;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    EXPECT_FALSE(posted.has_value()) << "the address was read on the main thread";
    ASSERT_TRUE(TestSupport::waitFor([&] { return posted.has_value(); }, 30s));
    EXPECT_EQ(posted->value_or(QString()), url);
    EXPECT_TRUE(onMain);

    // The log says that an address was read, never which.
    const QString host = QUrl(url).host();
    for (const auto& entry : DebugConsole::shared().logs()) {
        EXPECT_FALSE(entry.message.contains(url)) << entry.message.toStdString();
        EXPECT_FALSE(entry.message.contains(host)) << entry.message.toStdString();
    }

    // The browser permission: granted for a browser that shows up on the accessibility bus.
    PermissionsManager permissions;
    std::optional<bool> granted;
    permissions.requestBrowserAutomation([&](bool answer) { granted = answer; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return granted.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*granted) << permissions.problem(PermissionType::automationBrowser).toStdString();
    EXPECT_TRUE(permissions.hasBrowserAutomationPermission());
}

// Chromium as a user starts it from the menu shows its windows on the bus but not their pages
// until a client asks it for its tree: the detector asks, and reads the address.
TEST(BrowserURLDetectorChromium, ReadsThePageAddressOfAChromiumStartedFromTheMenu)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_BROWSER_TEST"))
        GTEST_SKIP() << "runs in the SystemBrowser ctest entry";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    LoopbackPage server("<!DOCTYPE html><html><head><title>Quorvel address test</title></head><body><p>A page.</p></body></html>");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/quorvel-address-test.html").arg(server.serverPort());
    ChromiumProcess chromium;
    if (!chromium.start(url)) {
        if (TestSupport::insideTestServices())
            FAIL() << "Chromium could not be started (scripts/packages/delivery.txt installs chromium)";
        GTEST_SKIP() << "Chromium is not installed";
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::forPid(chromium.pid()).has_value(); }, 150s)) << chromium.output().toStdString();
    BrowserURLDetector detector;
    std::optional<QString> found;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        found = detector.detectURL(target(QStringLiteral("chromium"), chromium.pid()));
        return found.has_value();
    }, 60s)) << chromium.output().toStdString();
    EXPECT_EQ(found.value_or(QString()), url);
}
