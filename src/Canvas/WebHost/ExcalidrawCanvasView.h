#pragma once
// The diagram canvas's web host: a web view that runs the Excalidraw bundle from the app's
// scheme, pushes scenes into the page and hands every change of the page back.
//
// The page talks to the host over a web channel through a small script the host puts into the
// page's main frame only (`window.webkit.messageHandlers.excalidraw` and `.excalidrawLog`, the
// page's console forwarded); each message carries a secret that only that script knows, and a
// message is taken only while the main frame shows the app's own page ("app-excalidraw://app"),
// so no other frame (an embedded site, a frame of another origin) can post a scene that would
// be saved. The view reaches no network: every request that is not the bundle's is blocked, and
// navigations away from the page are refused.
//
// The coordinator knows whether the page has said "ready", keeps the scene that waits for it
// (the last pushed one), loads scenes with the theme put into their appState, and drops the
// page's reports for 0.8 s after each load (its echo of the app's own load).

#include "Canvas/ExcalidrawDocumentSyncController.h"
#include "Canvas/ExcalidrawHost.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

class QWebEngineView;

class ExcalidrawCanvasView : public QWidget {
    Q_OBJECT
public:
    class Coordinator;
    struct Options {
        /// The bundle folder served (the installed bundle when none).
        std::optional<QString> bundleRoot;
    };

    ExcalidrawCanvasView(const ExcalidrawHost::Config& config, QWidget* parent = nullptr);
    ExcalidrawCanvasView(const ExcalidrawHost::Config& config, const Options& options, QWidget* parent = nullptr);
    ~ExcalidrawCanvasView() override;

    Coordinator& coordinator() { return *m_coordinator; }
    QWebEngineView* webView() const { return m_view; }

    /// The scene with appState.theme set to "dark" or "light" (a missing or non-object appState
    /// replaced); bytes that are not a JSON object come back unchanged.
    static QByteArray applyTheme(const QByteArray& scene, bool dark);
    /// The text as a JSON string literal, as the page's loadScene receives it.
    static QString javaScriptStringLiteral(const QString& text);

private:
    Coordinator* m_coordinator = nullptr;
    QWebEngineView* m_view = nullptr;
};

/// The page's counterpart on the app's side; the web channel calls `post`.
class ExcalidrawCanvasView::Coordinator : public QObject {
    Q_OBJECT
public:
    Coordinator(const ExcalidrawHost::Config& parent, QString secret, QObject* owner);

    bool isReady() const { return m_ready; }
    const std::optional<QByteArray>& pendingLoad() const { return m_pendingLoad; }
    ExcalidrawDocumentSyncController& sync() { return m_sync; }
    const ExcalidrawHost::Config& parent() const { return m_parent; }

    void setPage(QWebEnginePage* page) { m_page = page; }
    /// Shows the scene now when the page is ready, else keeps it for "ready".
    void loadScene(const QByteArray& scene);

    /// A message from the page's script: the secret, the handler name and the body (JSON text
    /// for "excalidraw", plain text for "excalidrawLog").
    Q_INVOKABLE void post(const QString& secret, const QString& handler, const QString& body);

signals:
    /// A message that was refused: not from the app's own page's script.
    void messageRefused();
    /// The text the page's console (or an error in it) produced.
    void pageLogged(const QString& line);

private:
    void received(const QString& handler, const QString& body);
    void loadNow(const QByteArray& scene);

    ExcalidrawHost::Config m_parent;
    QString m_secret;
    ExcalidrawDocumentSyncController m_sync;
    QPointer<QWebEnginePage> m_page;
    bool m_ready = false;
    std::optional<QByteArray> m_pendingLoad;
    /// The scene the page showed last (loaded or reported), for a page that says "ready" again.
    std::optional<QByteArray> m_lastScene;
};

namespace ExcalidrawWebHost {
/// Before the QApplication exists: the scheme declared, the web engine's sandbox off when
/// running as root (it cannot run there), and shared GL contexts.
void prepareBeforeApplication();
/// Makes the diagram editor's host factory this web host.
void install();
}
