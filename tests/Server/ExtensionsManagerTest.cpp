#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/ExtensionsManager.h"
#include "ServerTestWorld.h"
#include "FakeClock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.setPermissions(permissions);
}

constexpr auto kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Serves one body over HTTP on loopback for every request.
class OneFileServer {
public:
    explicit OneFileServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(name); }

private:
    QByteArray m_body;
    QTcpServer m_server;
};

struct ExtensionsWorld {
    QTemporaryDir root;
    FakeClock clock;
    QString folder = root.filePath("Extensions");
    QString tools = root.filePath("tools");
    QList<ExtensionManifest> catalogue;
    std::unique_ptr<ExtensionsManager> manager;

    ExtensionsWorld()
    {
        QDir().mkpath(folder);
        ExtensionsManager::Dependencies c;
        c.folder = folder;
        c.toolFolders = {root.filePath("empty"), tools};
        c.clock = &clock;
        c.catalogue = [this](const QString& id) -> std::optional<ExtensionManifest> {
            for (const auto& m : catalogue)
                if (m.id == id)
                    return m;
            return ExtensionManifest::find(id);
        };
        manager = std::make_unique<ExtensionsManager>(c);
    }
    ExtensionManifest wrapping(const QString& id, const QString& tool)
    {
        ExtensionManifest m = *ExtensionManifest::find("file");
        m.id = id;
        m.name = id.toUpper();
        m.systemTool = tool;
        m.debianPackage = "pkg-" + tool;
        catalogue << m;
        return m;
    }
    std::expected<void, ExtensionError> install(const QString& id)
    {
        std::optional<std::expected<void, ExtensionError>> out;
        manager->installExtension(id, [&](std::expected<void, ExtensionError> r) { out = r; });
        TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(30));
        return out.value_or(std::unexpected(ExtensionError{ExtensionError::Kind::downloadFailed, id, "no answer"}));
    }
    std::expected<QString, ExtensionError> update(const QString& id)
    {
        std::optional<std::expected<QString, ExtensionError>> out;
        manager->updateExtension(id, [&](std::expected<QString, ExtensionError> r) { out = r; });
        TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(30));
        return out.value_or(std::unexpected(ExtensionError{ExtensionError::Kind::updateFailed, id, "no answer"}));
    }
};


}

TEST(ExtensionManifest, CatalogueHasTheTwentyEntriesInCategoryOrder)
{
    QStringList ids;
    for (const auto& m : ExtensionManifest::builtInCatalog())
        ids << m.id;
    EXPECT_EQ(ids.size(), 20);
    for (const char* id : {"ffmpeg", "yt-dlp", "imagemagick", "exiftool", "ghostscript", "qpdf", "pandoc", "ocrmypdf", "poppler", "file",
                           "mdls", "diskutil", "sips", "shortcuts", "open", "say", "clipboard", "curl", "archive", "trash"})
        EXPECT_TRUE(ids.contains(id)) << id;
    // macOS tools have their Linux stand-ins.
    struct Case {
        const char* id;
        const char* tool;
    };
    for (const Case& c : {Case{"open", "xdg-open"}, Case{"say", "espeak-ng"}, Case{"trash", "gio"}, Case{"clipboard", "xclip"},
                          Case{"sips", "convert"}, Case{"mdls", "exiftool"}, Case{"diskutil", "lsblk"}})
        EXPECT_EQ(ExtensionManifest::find(c.id)->systemTool, c.tool) << c.id;
    EXPECT_EQ(ExtensionManifest::find("shortcuts")->unavailableReason, "Shortcuts are not available on Linux.");
    EXPECT_EQ(ExtensionManifest::entries(ExtensionCategory::mediaProcessing).first().id, "ffmpeg");
    EXPECT_EQ(rawValue(ExtensionCategory::fileSystem), "filesystem");
    EXPECT_EQ(ExtensionManifest::toolDisplayName("ocr"), "Image OCR");
    EXPECT_EQ(ExtensionManifest::toolDisplayName("audio-extraction"), std::nullopt);
    EXPECT_EQ(ExtensionManifest::find("FFMPEG"), std::nullopt);
}

TEST(ExtensionsManager, ScanKeepsGoodManifestsOnly)
{
    ExtensionsWorld w;
    Extension good;
    static_cast<ExtensionManifest&>(good) = *ExtensionManifest::find("pandoc");
    good.executable = "/usr/bin/pandoc";
    writeFile(w.folder + "/pandoc/manifest.json", QJsonDocument(good.toJson()).toJson());
    writeFile(w.folder + "/broken/manifest.json", "{ not json");
    writeFile(w.folder + "/nocategory/manifest.json", R"({"id":"nocategory","name":"N","version":"1","category":"x","safetyLevel":"safe"})");
    Extension hidden = good;
    hidden.id = ".hidden";
    writeFile(w.folder + "/.hidden/manifest.json", QJsonDocument(hidden.toJson()).toJson());
    Extension misnamed = good;
    writeFile(w.folder + "/elsewhere/manifest.json", QJsonDocument(misnamed.toJson()).toJson());
    QDir().mkpath(w.folder + "/empty");

    w.manager->scanExtensions();
    ASSERT_EQ(w.manager->installedIds(), QStringList{"pandoc"});
    EXPECT_EQ(w.manager->installedExtensions()[0].executable, "/usr/bin/pandoc");
    EXPECT_EQ(w.manager->installStates().value("pandoc").phase, ExtensionInstallState::Phase::installed);
    EXPECT_TRUE(w.manager->lastScanDate().has_value());
    EXPECT_TRUE(logged("Scan complete. Found 1 extension(s)"));

    QDir(w.folder).removeRecursively();
    w.manager->scanExtensions();
    EXPECT_TRUE(w.manager->installedExtensions().isEmpty());
    EXPECT_TRUE(logged("Could not read extensions directory"));
}

TEST(ExtensionsManager, FindsSystemToolsInItsFoldersThenThroughWhich)
{
    ExtensionsWorld w;
    writeFile(w.root.filePath("empty/mytool"), "#!/bin/sh\n", QFile::ReadOwner); // not executable: skipped
    writeFile(w.tools + "/mytool", "#!/bin/sh\n", kExecutable);
    EXPECT_EQ(w.manager->findSystemTool("mytool"), w.tools + "/mytool");

    QTemporaryDir onPath;
    writeFile(onPath.filePath("pathtool"), "#!/bin/sh\n", kExecutable);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(onPath.path()) + ":" + path);
    EXPECT_EQ(w.manager->findSystemTool("pathtool"), onPath.filePath("pathtool"));
    qputenv("PATH", path);
    EXPECT_EQ(w.manager->findSystemTool("no-such-tool-for-sure"), std::nullopt);
    EXPECT_EQ(w.manager->findSystemTool("../tools/mytool"), std::nullopt);
}

TEST(ExtensionsManager, InstallWrapsTheSystemToolOrSaysWhatIsMissing)
{
    ExtensionsWorld w;
    writeFile(w.tools + "/mytool", "#!/bin/sh\n", kExecutable);
    w.wrapping("wrapped", "mytool");
    w.wrapping("absent", "no-such-tool-for-sure");

    ASSERT_TRUE(w.install("wrapped").has_value());
    ASSERT_EQ(w.manager->installedIds(), QStringList{"wrapped"});
    EXPECT_EQ(w.manager->installedExtensions()[0].executable, w.tools + "/mytool");
    EXPECT_EQ(QFileInfo(w.folder + "/wrapped").permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(logged("Extension installed successfully: WRAPPED"));

    struct Case {
        const char* id;
        QString message;
    };
    const Case failures[] = {
        {"absent", "no-such-tool-for-sure was not found on this system. Install the Debian package \"pkg-no-such-tool-for-sure\" (sudo apt "
                   "install pkg-no-such-tool-for-sure), then try again."},
        {"shortcuts", "Shortcuts are not available on Linux."},
        {"not-in-catalogue", "Unknown extension: not-in-catalogue"},
    };
    for (const Case& c : failures) {
        const auto outcome = w.install(c.id);
        ASSERT_FALSE(outcome.has_value()) << c.id;
        EXPECT_EQ(outcome.error().description(), c.message);
        EXPECT_FALSE(QFileInfo::exists(w.folder + "/" + c.id));
    }
    EXPECT_EQ(w.manager->installStates().value("absent").phase, ExtensionInstallState::Phase::failed);
    EXPECT_EQ(w.manager->installedIds(), QStringList{"wrapped"});
}

TEST(ExtensionsManager, ADownloadIsKeptOnlyWhenItMatchesItsPin)
{
    const QByteArray body = "#!/bin/sh\necho downloaded tool\n";
    OneFileServer server(body);
    ExtensionsWorld w;
    ExtensionManifest pinned = w.wrapping("fetched", "no-such-tool-for-sure");
    w.catalogue.last().downloadUrl = server.url("fetched-tool");
    w.catalogue.last().downloadSha256 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    w.wrapping("tampered", "no-such-tool-for-sure");
    w.catalogue.last().downloadUrl = server.url("tampered-tool");
    w.catalogue.last().downloadSha256 = QString(64, 'a');

    const auto wrong = w.install("tampered");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, ExtensionError::Kind::checksumMismatch);
    EXPECT_FALSE(QFileInfo::exists(w.folder + "/tampered"));

    ASSERT_TRUE(w.install("fetched").has_value());
    const QString binary = w.folder + "/fetched/bin/fetched-tool";
    QFile file(binary);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    EXPECT_EQ(QFileInfo(binary).permissions() & (QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther), QFile::ExeOwner);
    EXPECT_EQ(w.manager->installedExtensions()[0].executable, binary);
}

TEST(ExtensionsManager, OnlyTheCataloguesOwnUpdateScriptRuns)
{
    ExtensionsWorld w;
    writeFile(w.tools + "/mytool", "#!/bin/sh\n", kExecutable);
    w.wrapping("wrapped", "mytool");
    ASSERT_TRUE(w.install("wrapped").has_value());
    // Nothing is fetched: the report says where the tool comes from and that it is still there.
    const auto updated = w.update("wrapped");
    ASSERT_TRUE(updated.has_value()) << updated.error().description().toStdString();
    EXPECT_EQ(*updated, "WRAPPED comes from your system's packages, so your package manager updates it (package \u201Cpkg-mytool\u201D). "
                        "It is still installed at " + w.tools + "/mytool.");
    EXPECT_FALSE(updated->contains("updated successfully"));

    // The tool went away: the unchanged script runs and reports the failure.
    QFile::remove(w.tools + "/mytool");
    const auto gone = w.update("wrapped");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, ExtensionError::Kind::updateFailed);
    EXPECT_EQ(w.manager->installStates().value("wrapped").message, "Update failed");

    // A changed script is never run.
    const QString marker = w.root.filePath("ran");
    QFile script(w.folder + "/wrapped/update.sh");
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write(QString("touch '%1'\n").arg(marker).toUtf8());
    script.close();
    const auto tampered = w.update("wrapped");
    ASSERT_FALSE(tampered.has_value());
    EXPECT_EQ(tampered.error().kind, ExtensionError::Kind::updateScriptChanged);
    EXPECT_FALSE(QFileInfo::exists(marker));

    EXPECT_EQ(w.update("never-installed").error().kind, ExtensionError::Kind::notInstalled);
}

TEST(ExtensionsManager, AnUpdateRunsBesideTheEventLoopAndEndsAtItsTimeLimit)
{
    ExtensionsWorld w;
    writeFile(w.tools + "/slowtool", "#!/bin/sh\n", kExecutable);
    w.wrapping("slow", "slowtool");
    const QString started = w.root.filePath("started");
    // The catalogue's script waits on a file the test writes while the script runs.
    const QString gate = w.root.filePath("gate");
    w.catalogue.last().updateScript = QString("#!/bin/bash\ntouch '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\ntest -x \"$1\"\n").arg(started, gate);
    ASSERT_TRUE(w.install("slow").has_value());

    std::optional<std::expected<QString, ExtensionError>> out;
    w.manager->updateExtension("slow", [&](std::expected<QString, ExtensionError> r) { out = r; });
    EXPECT_FALSE(out.has_value()) << "the call returns while the script runs";
    EXPECT_EQ(w.manager->installStates().value("slow").phase, ExtensionInstallState::Phase::updating);
    // Events keep being handled until the script has started, and it ends once the gate is there.
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(started); }, std::chrono::seconds(30)));
    EXPECT_FALSE(out.has_value());
    writeFile(gate, "");
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(out->has_value());
    EXPECT_EQ(w.manager->installStates().value("slow").phase, ExtensionInstallState::Phase::installed);

    // A script that never ends is stopped at the time limit and says so.
    QFile::remove(gate);
    QFile::remove(started);
    out.reset();
    w.manager->updateExtension("slow", [&](std::expected<QString, ExtensionError> r) { out = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(started); }, std::chrono::seconds(30)));
    w.clock.advance(ExtensionsManager::scriptTimeLimit);
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(out->has_value());
    EXPECT_EQ(out->error().kind, ExtensionError::Kind::updateFailed);
    EXPECT_EQ(out->error().description(), "Update failed: the update took too long");
}

// The manager goes (the app quits, Settings closes) while an update script runs: the script's
// process goes with it, and the update's time limit, still on the clock, then finds nothing to
// stop. It stopped a freed process before.
TEST(ExtensionsManager, AManagerDestroyedDuringAnUpdateLeavesItsTimeLimitNothingToStop)
{
    ExtensionsWorld w;
    writeFile(w.tools + "/slowtool", "#!/bin/sh\n", kExecutable);
    w.wrapping("slow", "slowtool");
    const QString started = w.root.filePath("started");
    w.catalogue.last().updateScript = QString("#!/bin/bash\ntouch '%1'\nexec sleep 600\n").arg(started);
    ASSERT_TRUE(w.install("slow").has_value());
    QFile::remove(started);

    w.manager->updateExtension("slow", [](std::expected<QString, ExtensionError>) {});
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(started); }, std::chrono::seconds(30)));
    w.manager.reset();
    w.clock.advance(ExtensionsManager::scriptTimeLimit);
    QCoreApplication::processEvents();
}

TEST(ExtensionsManager, UninstallRemovesTheFolderAndLogsWhatItCouldNot)
{
    ExtensionsWorld w;
    writeFile(w.tools + "/mytool", "#!/bin/sh\n", kExecutable);
    w.wrapping("wrapped", "mytool");
    ASSERT_TRUE(w.install("wrapped").has_value());
    EXPECT_NE(w.manager->totalExtensionsSize(), QLocale().formattedDataSize(0));
    w.manager->uninstallExtension("wrapped");
    EXPECT_FALSE(QFileInfo::exists(w.folder + "/wrapped"));
    EXPECT_TRUE(w.manager->installedExtensions().isEmpty());
    EXPECT_FALSE(w.manager->installStates().contains("wrapped"));
    EXPECT_TRUE(logged("Removed extension: wrapped"));

    writeFile(w.root.filePath("outside/keep.txt"), "keep");
    for (const char* id : {"nope", "../outside", ""}) {
        w.manager->uninstallExtension(id);
        EXPECT_TRUE(logged(QString("Failed to uninstall extension %1: ").arg(id))) << id;
    }
    EXPECT_TRUE(QFileInfo::exists(w.root.filePath("outside/keep.txt")));
}

TEST(ExtensionsManager, WeeklyCheckIsRecordedOnPreparation)
{
    ExtensionsWorld w;
    w.manager->prepare();
    EXPECT_TRUE(logged("Running weekly extension update check"));
    EXPECT_EQ(*SettingsStore::shared().dateValue("HLC_ExtensionLastUpdateCheck"), w.clock.now());
    DebugConsole::shared().clear();
    w.clock.advance(std::chrono::hours(24 * 6));
    w.manager->prepare();
    EXPECT_FALSE(logged("Running weekly extension update check"));
    w.clock.advance(std::chrono::hours(24));
    w.manager->prepare();
    EXPECT_TRUE(logged("Running weekly extension update check"));
}
