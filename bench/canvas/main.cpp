// Open-to-shown of a 40-node diagram: from making the window to the page having drawn the scene
// (its title "Diagram · <elements>"), medians of five runs taken in turns after one warm-up each.
//   ours:      the diagram editor of a stored note (the note read from its store, the web host
//              on the app's scheme, the scene pushed over the web channel when the page is ready);
//   reference: a bare QWebEngineView given the same bundle over loopback HTTP, the scene handed
//              to the page's loadScene as soon as the page has loaded.
// Both must draw the same number of elements. Goal <= 1.15.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Canvas/CanvasAIPort.h"
#include "Canvas/Diagram/DiagramSpec.h"
#include "Canvas/ExcalidrawBundle.h"
#include "Canvas/WebHost/ExcalidrawCanvasView.h"
#include "Notes/NoteStore.h"
#include "Platform/Database.h"
#include "Platform/RecordStore.h"
#include "Store/ModelContainer.h"
#include "UI/Canvas/ExcalidrawEditorView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 5;

/// Serves the bundle folder over HTTP/1.0, one request per connection; index.html gets its asset
/// path pointed at this server.
class BundleServer : public QTcpServer {
public:
    explicit BundleServer(QString root) : m_root(std::move(root))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray head = socket->peek(8192);
        if (!head.contains("\r\n\r\n"))
            return;
        socket->readAll();
        QString path = QString::fromLatin1(head.split(' ').value(1)).section('?', 0, 0);
        if (path == "/")
            path = "/index.html";
        const QUrl url(QStringLiteral("app-excalidraw://app") + path);
        const auto file = ExcalidrawBundle::resolve(m_root, url);
        QByteArray body, type = "text/plain";
        QByteArray status = "404 Not Found";
        if (file) {
            QFile f(*file);
            if (f.open(QIODevice::ReadOnly)) {
                body = f.readAll();
                status = "200 OK";
                type = ExcalidrawBundle::mimeType(QFileInfo(*file).suffix()).toUtf8();
                if (path == "/index.html")
                    body.replace("app-excalidraw://app/", base().toUtf8());
            }
        }
        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QString m_root;
};

QByteArray diagram40()
{
    DiagramSpec spec;
    for (int i = 0; i < 40; ++i)
        spec.nodes << DiagramSpec::Node{QString("n%1").arg(i), QString("Concept %1").arg(i), std::nullopt, {}, {}, {}, {}};
    for (int i = 1; i < 40; ++i)
        spec.edges << DiagramSpec::Edge{QString("n%1").arg((i - 1) / 3), QString("n%1").arg(i), std::nullopt};
    return spec.excalidrawScene();
}

/// Waits until `page`'s title says the scene is drawn; the elapsed milliseconds of `clock`, or -1.
double waitDrawn(QWebEnginePage* page, const QString& title, const QElapsedTimer& clock)
{
    QEventLoop loop;
    double at = -1;
    auto check = [&] {
        if (page->title() == title && at < 0) {
            at = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    };
    QObject::connect(page, &QWebEnginePage::titleChanged, &loop, check);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    check();
    if (at < 0)
        loop.exec();
    return at;
}

class NoAI : public CanvasAIPort {
    void buildCanvas(const Meeting&, StudyCompletion<TranscriptionDynamicCanvas>) override {}
    void restructureCanvas(const QString&, const QString&, StudyCompletion<TranscriptionDynamicCanvas>) override {}
    void expandSection(const QString&, const QString&, const TranscriptionDynamicCanvas&, StudyCompletion<TranscriptionDynamicCanvas>) override {}
    void generateDiagram(const Meeting&, const std::optional<QString>&, StudyCompletion<QByteArray>) override {}
};
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ExcalidrawWebHost::prepareBeforeApplication();
    QApplication app(argc, argv);
    ExcalidrawWebHost::install();
    const std::optional<QString> root = ExcalidrawBundle::bundleRoot();
    if (!root || !QFile::exists(*root + "/excalidraw.production.min.js")) {
        std::fprintf(stderr, "canvas: the Excalidraw web app is not in the build (scripts/setup)\n");
        return 1;
    }
    QTemporaryDir dir;
    auto opened = ModelContainer::openStoreFile(dir.filePath("bench.store"));
    if (!opened) {
        std::fprintf(stderr, "canvas: no store\n");
        return 1;
    }
    std::unique_ptr<Database> db = std::move(*opened);
    RecordStore records(*db);
    NoteStore notes(records);
    const QByteArray scene = diagram40();
    const qsizetype elements = QJsonDocument::fromJson(scene).object()["elements"].toArray().size();
    Meeting note = Meeting::make(QStringLiteral("Forty concepts"), std::nullopt, nullptr, 0);
    (void)note.setExcalidraw(TranscriptionExcalidraw{1, scene, std::nullopt, QDateTime::currentDateTimeUtc()});
    const QString noteID = note.id;
    if (!notes.insert(note)) {
        std::fprintf(stderr, "canvas: the note was not stored\n");
        return 1;
    }
    NoAI ai;
    CanvasScreenServices services;
    services.store = &notes;
    services.ai = &ai;
    services.now = [] { return QDateTime::currentDateTimeUtc(); };
    const QString drawn = QString::fromUtf8("Diagram \u00b7 %1").arg(elements);

    BundleServer server(*root);
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "canvas: no loopback port\n");
        return 1;
    }
    auto* referenceProfile = new QWebEngineProfile(&app);
    referenceProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);

    auto ours = [&]() -> std::pair<double, int> {
        QElapsedTimer clock;
        clock.start();
        CanvasNoteLink link(notes, noteID);
        ExcalidrawEditorView editor(link, services);
        editor.resize(1100, 740);
        editor.show();
        auto* host = qobject_cast<ExcalidrawCanvasView*>(editor.host());
        if (!host)
            return {-1, 0};
        QWebEnginePage* page = host->webView()->page();
        const double ms = waitDrawn(page, drawn, clock);
        std::optional<int> count;
        page->runJavaScript("window.excalidrawAPI.getSceneElements().length", [&](const QVariant& v) { count = v.toInt(); });
        while (!count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return {ms, *count};
    };
    auto reference = [&]() -> std::pair<double, int> {
        QElapsedTimer clock;
        clock.start();
        QWebEngineView view;
        auto* page = new QWebEnginePage(referenceProfile, &view);
        view.setPage(page);
        view.resize(1100, 740);
        view.show();
        const QString literal = ExcalidrawCanvasView::javaScriptStringLiteral(QString::fromUtf8(scene));
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, literal](bool) { page->runJavaScript("window.loadScene(" + literal + ");"); });
        page->load(QUrl(server.base() + "index.html"));
        const double ms = waitDrawn(page, drawn, clock);
        std::optional<int> count;
        page->runJavaScript("window.excalidrawAPI ? window.excalidrawAPI.getSceneElements().length : -1", [&](const QVariant& v) { count = v.toInt(); });
        while (!count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        delete page;
        return {ms, *count};
    };

    ours();
    reference();
    std::vector<double> oursMs, referenceMs;
    for (int i = 0; i < runs; ++i) {
        const auto [a, countA] = ours();
        const auto [b, countB] = reference();
        if (!BenchResult::sameOrFail("canvas", a > 0 && b > 0 && countA == elements && countB == elements,
                                     QStringLiteral("%1 elements in %2 ms").arg(countA).arg(a), QStringLiteral("%1 elements in %2 ms").arg(countB).arg(b)))
            return 1;
        oursMs.push_back(a);
        referenceMs.push_back(b);
    }
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("canvas diagram open"), oursMs, referenceMs, 1.15,
                                                QStringLiteral("a 40-node diagram from window to drawn: our editor on a stored note against a "
                                                               "bare web view over loopback HTTP; median of %1 turns' ratios")
                                                    .arg(runs)));
    return 0;
}
