// The main window's Extensions tab: the row's tables (symbols, capability labels, safety looks,
// which addresses become links), the sections and their insets, the rows' looks, and the tab
// over a real extensions manager in a temporary folder: a tool on a test PATH installs into
// "Installed", a missing one says why, an update reports success, a row's link opens only a web
// address, and two installs at once (one held by a loopback download server) each stay busy
// until their own end.

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/Clock.h"
#include "Server/ExtensionsManager.h"
#include "UI/MainWindow/ExtensionRow.h"
#include "UI/MainWindow/ExtensionsView.h"
#include "UI/Kit/ExtensionCategories.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/VoiceTabIcons.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "VoiceTabsTestSupport.h"

using ExtensionsTab::ExtensionRow;
using ExtensionsTab::SafetyLevelBadge;

TEST(ExtensionRowRules, SymbolsAreChosenByTheExactIdAndEveryOneHasAnIcon)
{
    const QList<std::pair<QString, QString>> cases = {
        {"ffmpeg", "waveform"},       {"yt-dlp", "play.rectangle.fill"}, {"qpdf", "doc.badge.gearshape.fill"},
        {"curl", "arrow.down.to.line"}, {"trash", "trash.fill"},          {"sips", "photo.on.rectangle"},
        {"FFmpeg", "puzzlepiece.extension.fill"}, {"", "puzzlepiece.extension.fill"}, {"my-tool", "puzzlepiece.extension.fill"},
    };
    for (const auto& [id, symbol] : cases)
        EXPECT_EQ(ExtensionRow::iconName(id), symbol) << id.toStdString();
    ensureVoiceTabIcons();
    for (const QString& symbol : ExtensionRow::allSymbols())
        EXPECT_TRUE(Icons::has(symbol)) << symbol.toStdString();
    for (ExtensionCategory c : ExtensionCategories::all())
        EXPECT_TRUE(Icons::has(ExtensionCategories::symbol(c))) << ExtensionCategories::title(c).toStdString();
}

TEST(ExtensionRowRules, CapabilitiesReadAsWordsAndOnlyWebAddressesBecomeLinks)
{
    const QList<std::pair<QString, QString>> labels = {
        {"download-video", "Download Video"}, {"pdf-to-text", "Pdf To Text"}, {"ocr", "Ocr"}, {"OCR", "Ocr"}, {"merge pdf", "Merge Pdf"}, {"", ""},
    };
    for (const auto& [capability, label] : labels)
        EXPECT_EQ(ExtensionRow::capabilityLabel(capability), label) << capability.toStdString();

    const QList<std::pair<std::optional<QString>, bool>> addresses = {
        {std::nullopt, false}, {QString(""), false}, {QString("https://ffmpeg.org"), true}, {QString("http://example.org/x?y=1"), true},
        {QString("file:///etc/passwd"), false}, {QString("smb://server/share"), false}, {QString("javascript:alert(1)"), false},
        {QString("HTTPS://Example.org"), true}, {QString("not an address"), false}, {QString("https://"), false},
    };
    for (const auto& [address, link] : addresses)
        EXPECT_EQ(ExtensionRow::linkAddress(address).has_value(), link) << address.value_or("(none)").toStdString();
    EXPECT_EQ(ExtensionRow::versionText("1.2"), QString("v1.2"));
    EXPECT_EQ(ExtensionRow::versionText("system"), QString("system"));
}

TEST(ExtensionRowRules, SafetyLevelsHaveTheirBadgeAndNotice)
{
    struct Case {
        ExtensionSafetyLevel level;
        QString text;
        QString symbol;
        bool notice;
    };
    for (const Case& c : {Case{ExtensionSafetyLevel::safe, "Safe", "checkmark.shield.fill", false},
                          Case{ExtensionSafetyLevel::medium, "Medium", "exclamationmark.shield.fill", true},
                          Case{ExtensionSafetyLevel::advanced, "Advanced", "exclamationmark.triangle.fill", true}}) {
        const auto look = SafetyLevelBadge::look(c.level);
        EXPECT_EQ(look.badgeText, c.text);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(!look.notice.isEmpty(), c.notice);
        ExtensionManifest m = *ExtensionManifest::find("ffmpeg");
        m.safetyLevel = c.level;
        ExtensionRow row(std::nullopt, m, false, false, {});
        EXPECT_EQ(row.badge()->textLabel()->text(), c.text);
        EXPECT_EQ(row.safetyNotice() != nullptr, c.notice);
    }
    EXPECT_EQ(SafetyLevelBadge::look(ExtensionSafetyLevel::safe).colour, ScreenWidgets::green());
    EXPECT_EQ(SafetyLevelBadge::look(ExtensionSafetyLevel::medium).colour, ScreenWidgets::orange());
}

TEST(ExtensionsTabRules, TheCatalogueShowsWhatIsNotInstalledByCategoryWithTheTopInsetRule)
{
    const QList<ExtensionManifest>& catalogue = ExtensionManifest::builtInCatalog();
    auto installedAs = [](const QString& id, const QString& version) {
        Extension e;
        static_cast<ExtensionManifest&>(e) = ExtensionManifest::find(id).value_or(ExtensionManifest{});
        e.id = id;
        e.version = version;
        return e;
    };
    // Nothing installed: every entry, media processing first without extra space.
    auto all = ExtensionsTab::sections(ExtensionsTab::availableManifests(catalogue, {}), true);
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[0].category, ExtensionCategory::mediaProcessing);
    EXPECT_EQ(all[0].topInset, 0);
    EXPECT_EQ(all[1].topInset, 16);
    EXPECT_EQ(ExtensionCategories::title(all[2].category), QString("File & System Info"));
    // Something installed: the media section has its space too, and an installed id (whatever
    // its version) hides its entry; an id of another case does not.
    const QList<Extension> installed = {installedAs("ffmpeg", "99"), installedAs("FFmpeg", "1"), installedAs("my-own-tool", "1")};
    const auto available = ExtensionsTab::availableManifests(catalogue, installed);
    EXPECT_EQ(available.size(), catalogue.size() - 1);
    EXPECT_FALSE(std::any_of(available.begin(), available.end(), [](const auto& m) { return m.id == "ffmpeg"; }));
    EXPECT_EQ(ExtensionsTab::sections(available, false)[0].topInset, 16);
    // Only the advanced category left: its section starts with the space above it.
    QList<Extension> allButCurl;
    for (const ExtensionManifest& m : catalogue)
        if (m.id != "curl")
            allButCurl << installedAs(m.id, "1");
    const auto onlyAdvanced = ExtensionsTab::sections(ExtensionsTab::availableManifests(catalogue, allButCurl), false);
    ASSERT_EQ(onlyAdvanced.size(), 1);
    EXPECT_EQ(onlyAdvanced[0].category, ExtensionCategory::advanced);
    EXPECT_EQ(onlyAdvanced[0].topInset, 16);
    allButCurl << installedAs("curl", "1");
    EXPECT_TRUE(ExtensionsTab::sections(ExtensionsTab::availableManifests(catalogue, allButCurl), false).isEmpty());
}

TEST(ExtensionRowLook, InstalledAndCatalogueRowsShowTheirOwnButtonsAndBusyLook)
{
    const ExtensionManifest manifest = *ExtensionManifest::find("yt-dlp");
    Extension installed;
    static_cast<ExtensionManifest&>(installed) = manifest;
    int calls = 0;
    ExtensionRow::Callbacks callbacks{[&] { ++calls; }, [&] { ++calls; }, [&] { ++calls; }, {}};
    ExtensionRow idle(installed, std::nullopt, true, false, callbacks);
    EXPECT_NE(idle.checkMark(), nullptr);
    EXPECT_NE(idle.updateButton(), nullptr);
    EXPECT_NE(idle.removeButton(), nullptr);
    EXPECT_EQ(idle.installButton(), nullptr); // never Install, whatever its callbacks
    EXPECT_TRUE(idle.details()->isHidden());
    QTest::mouseClick(idle.header(), Qt::LeftButton);
    EXPECT_TRUE(idle.isExpanded());
    EXPECT_FALSE(idle.details()->isHidden());
    EXPECT_EQ(idle.chips(), QStringList({"Download Video", "Extract Audio"}));
    idle.removeButton()->click();
    EXPECT_EQ(calls, 1);

    ExtensionRow busy(installed, std::nullopt, true, true, callbacks, true);
    EXPECT_TRUE(busy.updateButton()->isHidden());
    EXPECT_NE(busy.busyIndicator(), nullptr);
    EXPECT_FALSE(busy.removeButton()->isEnabled());
    EXPECT_FALSE(busy.removeButton()->toolTip().isEmpty());

    ExtensionRow entry(std::nullopt, manifest, false, false, callbacks, true);
    EXPECT_EQ(entry.checkMark(), nullptr);
    EXPECT_EQ(entry.updateButton(), nullptr);
    EXPECT_EQ(entry.removeButton(), nullptr);
    EXPECT_EQ(entry.installButton()->text(), QString("Install"));
    ExtensionRow installing(std::nullopt, manifest, false, true, callbacks, true);
    EXPECT_EQ(installing.installButton()->text(), QString("Installing..."));
    EXPECT_FALSE(installing.installButton()->isEnabled());
    EXPECT_NE(installing.busyIndicator(), nullptr);
}

TEST(ExtensionRowLook, TheLinksAreThoseWithWebAddressesAndTheLicenceAlwaysShows)
{
    DesktopCalls desktop;
    ExtensionRow::Callbacks callbacks;
    callbacks.openUrl = desktop.services().openUrl;
    ExtensionManifest m = *ExtensionManifest::find("ffmpeg");
    m.license = "LGPL";
    m.licenseUrl = "https://ffmpeg.org/legal.html";
    m.homepageUrl = "https://ffmpeg.org";
    m.updateUrl = "https://github.com/FFmpeg/FFmpeg";
    EXPECT_EQ(ExtensionRow(std::nullopt, m, false, false, callbacks).linkBlocks(), QStringList({"License", "Website", "Source"}));
    // A manifest on disk names other schemes: they are no links; an empty address leaves out its block.
    Extension local;
    static_cast<ExtensionManifest&>(local) = m;
    local.licenseUrl = "";
    local.homepageUrl = "file:///home/someone/.ssh/id_rsa";
    local.updateUrl = "smb://server/share";
    ExtensionRow row(local, std::nullopt, true, false, callbacks, true);
    EXPECT_EQ(row.linkBlocks(), QStringList({"License"}));
    EXPECT_EQ(row.link("License"), nullptr); // the licence name as plain text
    ExtensionManifest none = *ExtensionManifest::find("file");
    none.licenseUrl.reset();
    none.homepageUrl.reset();
    none.updateUrl.reset();
    EXPECT_EQ(ExtensionRow(std::nullopt, none, false, false, callbacks).linkBlocks(), QStringList({"License"}));

    ExtensionRow web(std::nullopt, m, false, false, callbacks, true);
    web.link("Website")->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl("https://ffmpeg.org"));
}

namespace {
/// A loopback download server that answers only when released.
class HeldServer {
public:
    explicit HeldServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    m_waiting << s;
                    if (m_released)
                        answer();
                });
            }
        });
    }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(name); }
    void release()
    {
        m_released = true;
        answer();
    }
    int requests = 0;

private:
    void answer()
    {
        for (QTcpSocket* s : std::as_const(m_waiting)) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
            s->disconnectFromHost();
        }
        m_waiting.clear();
    }
    QByteArray m_body;
    QTcpServer m_server;
    QList<QTcpSocket*> m_waiting;
    bool m_released = false;
};

/// A real extensions manager over a temporary folder, whose system tools are the test PATH.
struct ManagerWorld {
    QTemporaryDir root;
    FakeClock clock;
    QString tools = root.filePath("bin");
    QList<ExtensionManifest> overrides;
    std::unique_ptr<ExtensionsManager> manager;
    DesktopCalls desktop;
    std::unique_ptr<ExtensionsView> view;

    ManagerWorld()
    {
        QDir().mkpath(tools);
        ExtensionsManager::Dependencies d;
        d.folder = root.filePath("Extensions");
        QDir().mkpath(d.folder);
        d.toolFolders = {tools};
        d.which = root.filePath("no-which"); // nothing else on this machine is found
        d.clock = &clock;
        d.catalogue = [this](const QString& id) -> std::optional<ExtensionManifest> {
            for (const ExtensionManifest& m : overrides)
                if (m.id == id)
                    return m;
            return ExtensionManifest::find(id);
        };
        manager = std::make_unique<ExtensionsManager>(d);
    }
    void addTool(const QString& name)
    {
        QFile f(tools + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ExtensionsView& open()
    {
        view = std::make_unique<ExtensionsView>(*manager, desktop.services().openUrl);
        view->resize(900, 700);
        view->show();
        drain();
        return *view;
    }
};
}

TEST(ExtensionsView, AToolOnThePathInstallsIntoInstalledAndAMissingOneSaysWhy)
{
    ManagerWorld w;
    w.addTool("ffmpeg");
    ExtensionsView& view = w.open();
    EXPECT_EQ(view.sectionTitles().first(), QString("Media Processing"));
    ASSERT_NE(view.catalogueRow("ffmpeg"), nullptr);
    EXPECT_EQ(view.installedRow("ffmpeg"), nullptr);

    view.catalogueRow("ffmpeg")->setExpanded(true);
    view.catalogueRow("ffmpeg")->installButton()->click();
    EXPECT_TRUE(view.busyIds().contains("ffmpeg"));
    EXPECT_TRUE(view.catalogueRow("ffmpeg")->isInstalling());
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.busyIds().isEmpty(); }));
    drain();
    ASSERT_NE(view.installedRow("ffmpeg"), nullptr);
    EXPECT_EQ(view.catalogueRow("ffmpeg"), nullptr);
    EXPECT_FALSE(view.installedRow("ffmpeg")->isExpanded()); // a new row in its new section
    EXPECT_EQ(view.sectionTitles().first(), QString("Installed"));
    EXPECT_EQ(view.alert(), nullptr); // a successful install says nothing

    view.catalogueRow("qpdf")->setExpanded(true);
    view.catalogueRow("qpdf")->installButton()->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.alert() != nullptr; }));
    EXPECT_EQ(view.alert()->windowTitle(), QString("Extension"));
    EXPECT_EQ(view.alert()->text(), QString("Failed to install QPDF: qpdf was not found on this system. Install the Debian package \"qpdf\" "
                                            "(sudo apt install qpdf), then try again."));
    EXPECT_NE(view.catalogueRow("qpdf"), nullptr);
    EXPECT_TRUE(view.catalogueRow("qpdf")->isExpanded()); // its state survived the redraws
    EXPECT_FALSE(view.catalogueRow("qpdf")->isInstalling());
    boxButton(view.alert(), "OK")->click();
    drain();
    EXPECT_EQ(view.alert(), nullptr);
}

TEST(ExtensionsView, AnUpdateReportsItsSuccessAndRemoveActsAtOnce)
{
    ManagerWorld w;
    w.addTool("ffmpeg");
    bool done = false;
    w.manager->installExtension("ffmpeg", [&](auto) { done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }));
    ExtensionsView& view = w.open();
    ASSERT_NE(view.installedRow("ffmpeg"), nullptr);
    view.installedRow("ffmpeg")->setExpanded(true);
    view.installedRow("ffmpeg")->updateButton()->click();
    EXPECT_TRUE(view.installedRow("ffmpeg")->isInstalling());
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.alert() != nullptr; }, std::chrono::seconds(30)));
    // Nothing was fetched: the alert says who updates the tool and that it is still there.
    EXPECT_TRUE(view.alert()->text().startsWith("FFmpeg comes from your system's packages, so your package manager updates it (package \u201Cffmpeg\u201D). "
                                                "It is still installed at "))
        << view.alert()->text().toStdString();
    EXPECT_FALSE(view.installedRow("ffmpeg")->isInstalling());
    boxButton(view.alert(), "OK")->click();
    drain();

    view.installedRow("ffmpeg")->setExpanded(true);
    view.installedRow("ffmpeg")->removeButton()->click();
    drain();
    EXPECT_EQ(view.installedRow("ffmpeg"), nullptr);
    EXPECT_NE(view.catalogueRow("ffmpeg"), nullptr);
    EXPECT_FALSE(QDir(w.manager->extensionsFolder() + "/ffmpeg").exists());
    EXPECT_EQ(view.alert(), nullptr);
}

TEST(ExtensionsView, TwoInstallsAtOnceEachStayBusyUntilTheirOwnEnd)
{
    ManagerWorld w;
    w.addTool("ffmpeg");
    const QByteArray binary = "#!/bin/sh\necho downloaded\n";
    HeldServer server(binary);
    ExtensionManifest download = *ExtensionManifest::find("yt-dlp");
    download.downloadUrl = server.url("yt-dlp");
    download.downloadSha256 = QString::fromLatin1(QCryptographicHash::hash(binary, QCryptographicHash::Sha256).toHex());
    w.overrides << download;
    ExtensionsView& view = w.open();

    view.catalogueRow("yt-dlp")->setExpanded(true);
    view.catalogueRow("yt-dlp")->installButton()->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.requests == 1; }));
    view.catalogueRow("ffmpeg")->setExpanded(true);
    view.catalogueRow("ffmpeg")->installButton()->click();
    EXPECT_EQ(view.busyIds(), QSet<QString>({"yt-dlp", "ffmpeg"}));
    // FFmpeg ends first; the held download is still busy and cannot be started again.
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.installedRow("ffmpeg") != nullptr; }));
    drain();
    EXPECT_EQ(view.busyIds(), QSet<QString>({"yt-dlp"}));
    EXPECT_TRUE(view.catalogueRow("yt-dlp")->isInstalling());
    EXPECT_FALSE(view.catalogueRow("yt-dlp")->installButton()->isEnabled());
    view.install(download); // a second start of the same install does nothing
    TestSupport::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requests, 1);

    server.release();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.installedRow("yt-dlp") != nullptr; }, std::chrono::seconds(20)));
    drain();
    EXPECT_TRUE(view.busyIds().isEmpty());
    EXPECT_EQ(view.alert(), nullptr);
    EXPECT_TRUE(QFile::exists(w.manager->extensionsFolder() + "/yt-dlp/bin/yt-dlp"));
}

TEST(ExtensionsView, RefreshScansAndAnInstalledIdOutsideTheCatalogueIsListedOnlyAsInstalled)
{
    ManagerWorld w;
    ExtensionsView& view = w.open();
    EXPECT_EQ(view.sectionTitles().size(), 5);
    EXPECT_EQ(view.emptyState(), nullptr); // the catalogue is never empty
    // Something installed by hand, not in the catalogue: Refresh lists it.
    Extension own;
    own.id = "my-tool";
    own.name = "My Tool";
    own.version = "2.0";
    own.license = "MIT";
    own.capabilities = {"do-things"};
    own.category = ExtensionCategory::productivity;
    own.executable = "/bin/true";
    QDir().mkpath(w.manager->extensionsFolder() + "/my-tool");
    QFile manifest(w.manager->extensionsFolder() + "/my-tool/manifest.json");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(QJsonDocument(own.toJson()).toJson());
    manifest.close();
    view.refreshButton()->click();
    drain();
    ASSERT_NE(view.installedRow("my-tool"), nullptr);
    EXPECT_EQ(view.catalogueRow("my-tool"), nullptr);
    EXPECT_EQ(view.sectionTitles().first(), QString("Installed"));
    EXPECT_EQ(view.rows().size(), ExtensionManifest::builtInCatalog().size() + 1);
}
