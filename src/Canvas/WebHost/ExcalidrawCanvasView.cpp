#include "Canvas/WebHost/ExcalidrawCanvasView.h"

#include "Canvas/Diagram/DiagramSpec.h"
#include "Canvas/ExcalidrawBundle.h"
#include "Canvas/WebHost/ExcalidrawSchemeHandler.h"
#include "Platform/StdoutLog.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <unistd.h>

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("Excalidraw"), message); }

/// What the host puts into the page's main frame before the page's own scripts: the two
/// message handlers the page posts to (queued until the web channel is up), each message with
/// the page's secret, and the page's console sent to the log handler. "%1" is the secret.
const char* kPageScript = R"js(
(function () {
  "use strict";
  var secret = "%1";
  var queue = [];
  var host = null;
  function send(name, body) {
    if (host) host.post(secret, name, body);
    else queue.push([name, body]);
  }
  function handler(name, encode) {
    return { postMessage: function (body) { try { send(name, encode(body)); } catch (e) {} } };
  }
  var handlers = {
    excalidraw: handler("excalidraw", function (body) { return JSON.stringify(body === undefined ? null : body); }),
    excalidrawLog: handler("excalidrawLog", function (body) { return String(body); })
  };
  window.webkit = { messageHandlers: handlers };
  ["log", "warn", "error"].forEach(function (level) {
    console[level] = function () {
      try {
        var parts = [];
        for (var i = 0; i < arguments.length; i++) parts.push(String(arguments[i]));
        handlers.excalidrawLog.postMessage(level + ": " + parts.join(" "));
      } catch (e) {}
    };
  });
  window.addEventListener("error", function (event) {
    try { handlers.excalidrawLog.postMessage("window.onerror: " + event.message); } catch (e) {}
  });
  %2
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.excalidrawHost;
    var waiting = queue;
    queue = [];
    waiting.forEach(function (m) { host.post(secret, m[0], m[1]); });
  });
})();
)js";

QString webChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Blocks every request that is not the bundle's own (or data the page makes itself).
class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(ExcalidrawBundle::scheme) && scheme != QLatin1String("data") && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

/// The page: stays on the app's own page, opens no windows, and leaves the console to the
/// page script.
class HostPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            return url.scheme() == QLatin1String(ExcalidrawBundle::scheme) && url.host() == QLatin1String("app");
        const QString scheme = url.scheme();
        return scheme == QLatin1String(ExcalidrawBundle::scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data")
            || scheme == QLatin1String("blob");
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

/// One off-the-record profile per bundle folder, with the scheme handler and the block on every
/// other request; it lives as long as the application.
QWebEngineProfile* profileFor(const std::optional<QString>& root)
{
    static QHash<QString, QWebEngineProfile*> profiles;
    const QString key = root.value_or(QString());
    if (QWebEngineProfile* known = profiles.value(key))
        return known;
    auto* profile = new QWebEngineProfile(qApp);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->installUrlSchemeHandler(ExcalidrawBundle::scheme, new ExcalidrawSchemeHandler(root, profile));
    profile->setUrlRequestInterceptor(new LocalOnly(profile));
    profiles.insert(key, profile);
    return profile;
}
}

// ---- the view ---------------------------------------------------------------------------------

ExcalidrawCanvasView::ExcalidrawCanvasView(const ExcalidrawHost::Config& config, QWidget* parent) : ExcalidrawCanvasView(config, Options{}, parent) {}

ExcalidrawCanvasView::ExcalidrawCanvasView(const ExcalidrawHost::Config& config, const Options& options, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("excalidrawCanvas"));
    const std::optional<QString> root = options.bundleRoot ? options.bundleRoot : ExcalidrawBundle::bundleRoot();
    const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_coordinator = new Coordinator(config, secret, this);

    auto* page = new HostPage(profileFor(root), this);
    page->setBackgroundColor(config.dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("excalidrawHost"), m_coordinator);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("quorvel-excalidraw-host"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromLatin1(kPageScript).arg(secret, webChannelScript()));
    page->scripts().insert(script);
    m_coordinator->setPage(page);

    connect(page, &QWebEnginePage::loadingChanged, this, [](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            log(QStringLiteral("Excalidraw web content finished loading"));
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            log(QStringLiteral("Excalidraw navigation failed: %1").arg(info.errorString()));
    });

    m_view = new QWebEngineView(this);
    m_view->setPage(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    if (config.controller)
        config.controller->attach(m_coordinator, [c = m_coordinator](const QByteArray& scene) { c->loadScene(scene); });
    if (!root) {
        log(QStringLiteral("Excalidraw web bundle NOT FOUND in app resources"));
        return;
    }
    log(QStringLiteral("Loading Excalidraw bundle via %1 scheme").arg(QLatin1String(ExcalidrawBundle::scheme)));
    m_view->load(ExcalidrawBundle::pageURL());
}

ExcalidrawCanvasView::~ExcalidrawCanvasView()
{
    // The page goes before the view and the coordinator it calls.
    if (m_view)
        delete m_view->page();
}

QByteArray ExcalidrawCanvasView::applyTheme(const QByteArray& scene, bool dark)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(scene, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return scene;
    QJsonObject object = document.object();
    QJsonObject appState = object.value(QStringLiteral("appState")).toObject();
    appState.insert(QStringLiteral("theme"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    object.insert(QStringLiteral("appState"), appState);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString ExcalidrawCanvasView::javaScriptStringLiteral(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (array.size() < 2)
        return QStringLiteral("\"\"");
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// ---- the coordinator --------------------------------------------------------------------------

ExcalidrawCanvasView::Coordinator::Coordinator(const ExcalidrawHost::Config& parent, QString secret, QObject* owner)
    : QObject(owner), m_parent(parent), m_secret(std::move(secret)), m_sync(parent.clock), m_pendingLoad(parent.initialDocument)
{
}

void ExcalidrawCanvasView::Coordinator::loadScene(const QByteArray& scene)
{
    if (!m_ready || !m_page) {
        m_pendingLoad = scene;
        return;
    }
    loadNow(scene);
}

void ExcalidrawCanvasView::Coordinator::loadNow(const QByteArray& scene)
{
    m_sync.markLoaded(m_parent.noteID, ExcalidrawDocumentSyncController::windowSeconds);
    m_lastScene = scene;
    const QByteArray themed = applyTheme(scene, m_parent.dark);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(themed);
    if (decoder.hasError())
        text = QStringLiteral("{}");
    m_page->runJavaScript(QStringLiteral("window.loadScene(") + javaScriptStringLiteral(text) + QStringLiteral(");"), QWebEngineScript::MainWorld);
}

void ExcalidrawCanvasView::Coordinator::post(const QString& secret, const QString& handler, const QString& body)
{
    // Only the host's own script in the main frame of the app's page knows the secret; a frame
    // that reaches the channel by itself, or a page that is not the app's, is refused.
    const QUrl shown = m_page ? m_page->url() : QUrl();
    const bool fromOwnPage = shown.scheme() == QLatin1String(ExcalidrawBundle::scheme) && shown.host() == QLatin1String("app");
    if (secret != m_secret || !fromOwnPage) {
        log(QStringLiteral("Refused a message that did not come from the diagram page's main frame"));
        emit messageRefused();
        return;
    }
    received(handler, body);
}

void ExcalidrawCanvasView::Coordinator::received(const QString& handler, const QString& body)
{
    if (handler == QLatin1String("excalidrawLog")) {
        log(QStringLiteral("JS %1").arg(body));
        emit pageLogged(body);
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QJsonObject message = document.object();
    if (!document.isObject() || !message.value(QStringLiteral("type")).isString())
        return;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ready")) {
        m_ready = true;
        log(QStringLiteral("The diagram page is drawn and ready for its scene"));
        const QByteArray scene = m_pendingLoad ? *m_pendingLoad : m_lastScene.value_or(DiagramSpec::emptyScene());
        m_pendingLoad.reset();
        if (m_page)
            loadNow(scene);
        return;
    }
    if (type == QLatin1String("stateChanged")) {
        const QJsonValue json = message.value(QStringLiteral("json"));
        if (!json.isString() || !m_sync.acceptReport(m_parent.noteID))
            return;
        const QByteArray scene = json.toString().toUtf8();
        m_lastScene = scene;
        if (m_parent.onChange)
            m_parent.onChange(scene);
    }
}

// ---- installation -----------------------------------------------------------------------------

namespace ExcalidrawWebHost {

void prepareBeforeApplication()
{
    // The engine's sandbox cannot run as root; as any other user it stays on.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ExcalidrawSchemeHandler::registerScheme();
}

void install()
{
    ExcalidrawHost::install([](const ExcalidrawHost::Config& config, QWidget* parent) -> QWidget* { return new ExcalidrawCanvasView(config, parent); });
}

}

#include "moc_ExcalidrawCanvasView.cpp"
