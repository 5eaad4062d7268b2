// The diagram bundle's files by request URL (containment, escapes, queries, the sibling folder
// that starts with the same letters), the MIME table, and the echo window after a load on a fake
// clock.

#include "Canvas/ExcalidrawBundle.h"
#include "Canvas/ExcalidrawDocumentSyncController.h"
#include "Canvas/ExcalidrawHost.h"

#include "FakeClock.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
void put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}

TEST(ExcalidrawBundle, RequestsResolveInsideTheBundleOnly)
{
    const QString home = TestSupport::homeFolder();
    const QString root = home + "/res/Excalidraw";
    put(root + "/index.html");
    put(root + "/assets/app.js");
    put(root + "/assets/my file.js");
    put(home + "/res/Excalidraw2/secret.txt");
    put(home + "/res/other.txt");
    QDir().mkpath(root + "/folder");

    struct Case {
        QString url;
        std::variant<QString, int> expected; // a path under the root, or the failure code
    };
    const std::vector<Case> cases = {
        {"app-excalidraw://app/index.html", QString("index.html")},
        {"app-excalidraw://app/", QString("index.html")},
        {"app-excalidraw://app", QString("index.html")},
        {"app-excalidraw://elsewhere/index.html", QString("index.html")},
        {"app-excalidraw://app/assets/app.js?v=3#top", QString("assets/app.js")},
        {"app-excalidraw://app/assets/my%20file.js", QString("assets/my file.js")},
        {"app-excalidraw://app/assets/../index.html", QString("index.html")},
        {"app-excalidraw://app/assets/%2e%2e/index.html", QString("index.html")},
        {"app-excalidraw://app/../other.txt", 404},
        {"app-excalidraw://app/%2e%2e/other.txt", 404},
        {"app-excalidraw://app/..%2Fother.txt", 404},
        {"app-excalidraw://app/../Excalidraw2/secret.txt", 404},
        {"app-excalidraw://app/assets/../../Excalidraw2/secret.txt", 404},
        {"app-excalidraw://app/missing.js", 404},
        {"app-excalidraw://app/folder", 404},
        {"app-excalidraw://app//index.html", QString("index.html")},
    };
    for (const Case& c : cases) {
        const auto resolved = ExcalidrawBundle::resolve(root, QUrl(c.url));
        if (std::holds_alternative<int>(c.expected)) {
            EXPECT_FALSE(resolved) << c.url.toStdString();
            if (!resolved)
                EXPECT_EQ(resolved.error(), std::get<int>(c.expected)) << c.url.toStdString();
        } else {
            ASSERT_TRUE(resolved) << c.url.toStdString() << " failed with " << resolved.error();
            EXPECT_EQ(*resolved, QDir::cleanPath(root + "/" + std::get<QString>(c.expected))) << c.url.toStdString();
        }
    }
    EXPECT_EQ(ExcalidrawBundle::resolve(std::nullopt, QUrl("app-excalidraw://app/index.html")).error(), 500);
    EXPECT_EQ(ExcalidrawBundle::resolve(root, QUrl()).error(), 500);
}

TEST(ExcalidrawBundle, MimeTypesByExtension)
{
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> table = {
        {"html", "text/html", "utf-8"},        {"HTM", "text/html", "utf-8"},       {"js", "text/javascript", "utf-8"},
        {"JS", "text/javascript", "utf-8"},    {"mjs", "text/javascript", "utf-8"}, {"cjs", "text/javascript", "utf-8"},
        {"css", "text/css", "utf-8"},          {"json", "application/json", "utf-8"}, {"map", "application/json", "utf-8"},
        {"wasm", "application/wasm", {}},      {"svg", "image/svg+xml", {}},        {"png", "image/png", {}},
        {"jpg", "image/jpeg", {}},             {"jpeg", "image/jpeg", {}},          {"gif", "image/gif", {}},
        {"webp", "image/webp", {}},            {"ico", "image/x-icon", {}},         {"woff2", "font/woff2", {}},
        {"woff", "font/woff", {}},             {"ttf", "font/ttf", {}},             {"otf", "font/otf", {}},
        {"html5", "application/octet-stream", {}}, {"", "application/octet-stream", {}}, {"exe", "application/octet-stream", {}},
    };
    for (const auto& [extension, type, encoding] : table) {
        EXPECT_EQ(ExcalidrawBundle::mimeType(extension), type) << extension.toStdString();
        EXPECT_EQ(ExcalidrawBundle::textEncodingName(type), encoding) << extension.toStdString();
    }
}

TEST(ExcalidrawSync, ReportsInsideTheWindowAfterALoadAreDropped)
{
    FakeClock clock;
    ExcalidrawDocumentSyncController sync(&clock);
    EXPECT_FALSE(sync.acceptReport("note")) << "nothing loaded yet";
    sync.markLoaded("note", ExcalidrawDocumentSyncController::windowSeconds);
    clock.advanceSeconds(0.5);
    EXPECT_FALSE(sync.acceptReport("note")) << "the echo of the load";
    clock.advanceSeconds(0.5);
    EXPECT_FALSE(sync.acceptReport("other")) << "a report for another note";
    EXPECT_TRUE(sync.acceptReport("note"));
    clock.advanceSeconds(0.1);
    EXPECT_TRUE(sync.acceptReport("note")) << "the window is closed after the first delivered report";
    sync.markLoaded("note", 0.8);
    EXPECT_FALSE(sync.acceptReport("note")) << "every load opens a new window";
}

TEST(ExcalidrawHost, AControllerWithoutAPageIgnoresLoads)
{
    ExcalidrawController controller;
    EXPECT_FALSE(controller.isAttached());
    controller.loadScene("{}"); // nothing to reach: no effect, no crash
    QList<QByteArray> loaded;
    {
        QObject owner;
        controller.attach(&owner, [&](const QByteArray& scene) { loaded << scene; });
        controller.loadScene("{\"a\":1}");
    }
    controller.loadScene("{\"b\":2}"); // the owner is gone
    EXPECT_EQ(loaded, QList<QByteArray>{"{\"a\":1}"});
}
