// The diagram page in a real web view on the X server. First a stub page of our own on the app's
// scheme: "ready" gets the scene that waited, with the theme; literals of every kind of character
// reach the page whole; the page's echo of a load is dropped for 0.8 s on a fake clock; a frame
// of another origin cannot post a scene. Then the real Excalidraw bundle: a generated scene is
// drawn, a scripted edit lands in the note, and no asset fails to load.

#include "Canvas/Diagram/DiagramSpec.h"
#include "Canvas/ExcalidrawBundle.h"
#include "Base/Theme.h"
#include "Canvas/WebHost/ExcalidrawCanvasView.h"
#include "Canvas/WebHost/ExcalidrawSchemeHandler.h"
#include "UI/Canvas/ExcalidrawEditorView.h"

#include "FakeClock.h"
#include "Screenshots.h"
#include "TestSupport.h"
#include "UICanvas/CanvasScreenWorld.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {
// As main() does before the application exists.
const bool kSchemeDeclared = (ExcalidrawWebHost::prepareBeforeApplication(), true);

/// The stub page: keeps every scene it is given, says "ready", and holds a frame of another
/// origin that tries to post a scene.
const char* kStubPage = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>stub</title></head><body>
<script>
  window.loaded = [];
  window.loadScene = function (text) { window.loaded.push(text); };
  window.webkit.messageHandlers.excalidraw.postMessage({ type: "ready" });
</script>
</body></html>)html";

const char* kForeignFrame = R"js(
  (function () {
    window.addEventListener("message", function (event) { window.frameReport = String(event.data); });
    var frame = document.createElement("iframe");
    frame.src = "data:text/html," + encodeURIComponent("<script>" +
      "var tried = [];" +
      "try { parent.webkit.messageHandlers.excalidraw.postMessage({type:'stateChanged', json:'{\"from\":\"frame\"}'}); tried.push('parent'); } catch (e) { tried.push('parent refused'); }" +
      "try { qt.webChannelTransport.send(JSON.stringify({type:6, object:'excalidrawHost', method:'post', args:['guess','excalidraw','{\"type\":\"stateChanged\",\"json\":\"{\\\\\"from\\\\\":\\\\\"transport\\\\\"}\"}'], id:1})); tried.push('transport'); } catch (e) { tried.push('no transport'); }" +
      "parent.postMessage(tried.join(','), '*');" +
      "</scr" + "ipt>");
    document.body.appendChild(frame);
    window.frameAdded = true;
  })();
)js";

QVariant run(QWebEnginePage* page, const QString& script)
{
    std::optional<QVariant> result;
    page->runJavaScript(script, [&](const QVariant& v) { result = v; });
    EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(20))) << script.toStdString();
    return result.value_or(QVariant());
}

QByteArray sceneWith(const QString& text)
{
    QJsonObject element{{"type", "text"}, {"id", "t1"}, {"text", text}};
    return QJsonDocument(QJsonObject{{"type", "excalidraw"}, {"elements", QJsonArray{element}}}).toJson(QJsonDocument::Compact);
}
}

TEST(CanvasWebDesktop, TheStubPageGetsItsSceneThemeAndLiteralsAndOnlyTheMainFrameIsHeard)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QTemporaryDir root(QDir(TestSupport::homeFolder()).filePath("stub-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    QFile page(root.filePath("index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(kStubPage);
    page.close();

    FakeClock clock;
    ExcalidrawController controller;
    QList<QByteArray> changes;
    const QString literal = QString::fromUtf8("say \"hi\" / back\\slash\nnew line \u2028 caf\u00e9 \u2603 \U0001F600 </script>");
    ExcalidrawHost::Config config;
    config.noteID = "note-1";
    config.initialDocument = sceneWith("first");
    config.controller = &controller;
    config.dark = false;
    config.onChange = [&](const QByteArray& scene) { changes << scene; };
    config.clock = &clock;
    ExcalidrawCanvasView view(config, ExcalidrawCanvasView::Options{root.path()});
    int refused = 0;
    QObject::connect(&view.coordinator(), &ExcalidrawCanvasView::Coordinator::messageRefused, [&] { ++refused; });
    // A scene pushed before "ready" replaces the one that waited.
    controller.loadScene(sceneWith(literal));
    EXPECT_FALSE(view.coordinator().isReady());
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.coordinator().isReady(); }, std::chrono::seconds(60)));
    QWebEnginePage* web = view.webView()->page();
    ASSERT_TRUE(TestSupport::waitFor([&] { return run(web, "window.loaded.length").toInt() == 1; }, std::chrono::seconds(20)));
    EXPECT_FALSE(view.coordinator().pendingLoad());
    const QJsonObject shown = QJsonDocument::fromJson(run(web, "window.loaded[0]").toString().toUtf8()).object();
    EXPECT_EQ(shown["appState"].toObject()["theme"].toString(), "light");
    EXPECT_EQ(shown["elements"].toArray()[0].toObject()["text"].toString(), literal);

    // The page's echo inside 0.8 s of the load is dropped; a change after it is taken.
    const QString post = "window.webkit.messageHandlers.excalidraw.postMessage({type: 'stateChanged', json: %1});";
    run(web, post.arg(ExcalidrawCanvasView::javaScriptStringLiteral(QString::fromUtf8(sceneWith("echo")))));
    clock.advanceSeconds(0.7);
    run(web, post.arg(ExcalidrawCanvasView::javaScriptStringLiteral(QString::fromUtf8(sceneWith("still echo")))));
    TestSupport::waitFor([&] { return !changes.isEmpty(); }, std::chrono::milliseconds(300));
    EXPECT_TRUE(changes.isEmpty());
    clock.advanceSeconds(0.2);
    run(web, post.arg(ExcalidrawCanvasView::javaScriptStringLiteral(QString::fromUtf8(sceneWith(literal)))));
    ASSERT_TRUE(TestSupport::waitFor([&] { return changes.size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(changes[0]).object()["elements"].toArray()[0].toObject()["text"].toString(), literal);

    // A frame of another origin reaches neither the page's handlers nor, without the secret, the host.
    run(web, kForeignFrame);
    QString report;
    ASSERT_TRUE(TestSupport::waitFor([&] { return !(report = run(web, "window.frameReport || ''").toString()).isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(report.startsWith("parent refused")) << report.toStdString();
    // A message that reached the host over the channel without the secret is refused.
    if (report.endsWith(",transport"))
        EXPECT_TRUE(TestSupport::waitFor([&] { return refused > 0; }));
    else
        EXPECT_TRUE(report.endsWith("no transport")) << report.toStdString();
    TestSupport::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(changes.size(), 1) << "a frame's scene was saved";
    EXPECT_EQ(view.coordinator().sync().loadedNoteID(), QString("note-1"));
}

// The page asks a server for a script, an image, a style sheet and a fetch, as a bundle's widget
// or a pasted link would: every request is refused before it leaves, and the server hears none.
TEST(CanvasWebDesktop, ThePageLoadsNothingFromTheNetwork)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    QTemporaryDir root(QDir(TestSupport::homeFolder()).filePath("remote-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    QFile page(root.filePath("index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(QStringLiteral(R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>remote</title>
<link rel="stylesheet" href="%1/style.css" onload="window.done.push('style loaded')" onerror="window.done.push('style refused')">
</head><body><script>
  window.done = window.done || [];
  var script = document.createElement("script");
  script.onload = function () { window.done.push("script loaded"); };
  script.onerror = function () { window.done.push("script refused"); };
  script.src = "%1/widgets.js";
  document.head.appendChild(script);
  var image = new Image();
  image.onload = function () { window.done.push("image loaded"); };
  image.onerror = function () { window.done.push("image refused"); };
  image.src = "%1/picture.png";
  fetch("%1/data.json").then(function () { window.done.push("fetch loaded"); }, function () { window.done.push("fetch refused"); });
  window.webkit.messageHandlers.excalidraw.postMessage({ type: "ready" });
</script></body></html>)html").arg(base).toUtf8());
    page.close();

    ExcalidrawController controller;
    ExcalidrawHost::Config config;
    config.noteID = "note-remote";
    config.initialDocument = sceneWith("remote");
    config.controller = &controller;
    ExcalidrawCanvasView view(config, ExcalidrawCanvasView::Options{root.path()});
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.coordinator().isReady(); }, std::chrono::seconds(60)));
    QWebEnginePage* web = view.webView()->page();
    QStringList done;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        done = run(web, "(window.done || []).slice().sort().join(',')").toString().split(',', Qt::SkipEmptyParts);
        return done.size() == 4;
    }, std::chrono::seconds(30))) << done.join(' ').toStdString();
    EXPECT_EQ(done, QStringList({"fetch refused", "image refused", "script refused", "style refused"}));
    // A request that got through would have been answered (loaded) or left the server a connection.
    EXPECT_EQ(connections, 0);
}

TEST(CanvasWebDesktop, TheRealBundleDrawsAGeneratedSceneAndAnEditLandsInTheNote)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    if (!ExcalidrawBundle::bundleRoot() || !QFile::exists(*ExcalidrawBundle::bundleRoot() + "/excalidraw.production.min.js"))
        GTEST_SKIP() << "the Excalidraw web app is not fetched (scripts/setup)";
    ExcalidrawWebHost::install();
    Theme::applyAppearance(*qApp, "dark");
    CanvasScreenWorld world;
    DiagramSpec spec;
    for (int i = 0; i < 6; ++i)
        spec.nodes << DiagramSpec::Node{QString("n%1").arg(i), QString("Idea %1").arg(i), std::nullopt, {}, {}, {}, {}};
    for (int i = 1; i < 6; ++i)
        spec.edges << DiagramSpec::Edge{"n0", QString("n%1").arg(i), std::nullopt};
    const QByteArray scene = spec.excalidrawScene();
    const qint64 id = world.notes.add([&] {
        Meeting m = NotesTestWorld::note("Diagram note");
        (void)m.setExcalidraw(TranscriptionExcalidraw{1, scene, std::nullopt, world.now});
        return m;
    }());
    const qsizetype elements = QJsonDocument::fromJson(scene).object()["elements"].toArray().size();
    ASSERT_GT(elements, 11);

    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    ExcalidrawEditorView editor(link, world.services());
    auto* host = qobject_cast<ExcalidrawCanvasView*>(editor.host());
    ASSERT_TRUE(host) << "the editor has no web host";
    QStringList pageLines;
    QObject::connect(&host->coordinator(), &ExcalidrawCanvasView::Coordinator::pageLogged, [&](const QString& line) { pageLines << line; });
    QStringList refusedRequests;
    auto* handler = qobject_cast<const ExcalidrawSchemeHandler*>(host->webView()->page()->profile()->urlSchemeHandler(ExcalidrawBundle::scheme));
    ASSERT_TRUE(handler);
    QObject::connect(handler, &ExcalidrawSchemeHandler::requestRefused, [&](const QUrl& url, int code) { refusedRequests << QString("%1 %2").arg(code).arg(url.toString()); });
    editor.resize(1100, 740);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QWebEnginePage* web = host->webView()->page();
    const QString drawn = QString::fromUtf8("Diagram \u00b7 %1").arg(elements);
    ASSERT_TRUE(TestSupport::waitFor([&] { return web->title() == drawn; }, std::chrono::seconds(90))) << web->title().toStdString();
    EXPECT_EQ(run(web, "window.excalidrawAPI.getSceneElements().length").toInt(), elements);
    // Every label is measured and centred in its box (one as high as its box would be drawn above it).
    const QString inside = run(web, "(function(){ var els = window.excalidrawAPI.getSceneElements(); var bad = [];"
                                    " els.forEach(function(t){ if (t.type !== 'text' || !t.containerId) return;"
                                    "  var c = els.find(function(e){ return e.id === t.containerId; });"
                                    "  if (!c || t.height >= c.height || t.x < c.x || t.x + t.width > c.x + c.width"
                                    "      || Math.abs(t.y + t.height / 2 - (c.y + c.height / 2)) > 1) bad.push(t.id); });"
                                    " return bad.join(','); })()").toString();
    EXPECT_EQ(inside, "") << "labels outside their boxes";

    // A change after the load's echo window is stored in the note as its diagram.
    ASSERT_TRUE(TestSupport::waitFor([&] { return Clock::shared().now() > host->coordinator().sync().suppressUntil(); }));
    run(web, "(function(){ var api = window.excalidrawAPI; var els = api.getSceneElements().slice();"
             " els.push(Object.assign({}, els[0], {id: 'scripted', x: els[0].x + 400, version: 2, versionNonce: 7, boundElements: null}));"
             " api.updateScene({elements: els, commitToHistory: true}); return els.length; })()");
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto stored = world.notes.read(id).excalidraw();
        return stored && stored->documentJSON.contains("\"scripted\"");
    }, std::chrono::seconds(20)));
    const QJsonObject saved = QJsonDocument::fromJson(world.notes.read(id).excalidraw()->documentJSON).object();
    EXPECT_EQ(saved["elements"].toArray().size(), elements + 1);

    const QImage image = Screenshots::shoot(&editor, "canvas-diagram");
    const Screenshots::Measure m(image, Color::accent());
    EXPECT_GT(m.distinctColours, 20) << "blank";
    EXPECT_EQ(refusedRequests, QStringList()) << "assets the bundle asked for and did not get";
    EXPECT_EQ(run(web, "performance.getEntriesByType('resource').map(function(e){ return e.name; })"
                       ".filter(function(n){ return n.indexOf('app-excalidraw://app/') !== 0; }).join(' ')").toString(), "")
        << "requests that left the app's scheme";
    for (const QString& line : pageLines)
        EXPECT_FALSE(line.startsWith("error") || line.startsWith("window.onerror")) << line.toStdString();
}
