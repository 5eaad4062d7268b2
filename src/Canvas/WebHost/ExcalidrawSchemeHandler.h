#pragma once
// Serves the Excalidraw bundle folder under the app's scheme "app-excalidraw": every request of
// the page (the page, scripts, styles, fonts, images) is answered from the folder, with its
// MIME type; a path outside the folder or a missing file fails as "not found", and a handler
// without a folder fails every request. Each file is read whole when it is asked for.

#include <QStringList>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

class ExcalidrawSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    /// `rootDir`: the bundle folder (none: every request fails).
    explicit ExcalidrawSchemeHandler(std::optional<QString> rootDir, QObject* parent = nullptr);

    /// Declares the scheme to the web engine; must run before the QApplication exists.
    static void registerScheme();
    const std::optional<QString>& rootDir() const { return m_rootDir; }
    void requestStarted(QWebEngineUrlRequestJob* job) override;

signals:
    /// A request that was failed, with its code (404, 500).
    void requestRefused(const QUrl& url, int code);

private:
    std::optional<QString> m_rootDir;
};
