#pragma once
// The address of the page shown in a web browser, read through AT-SPI: the URL attribute of the
// web document in the browser's focused window, else the text of its address bar. Only web
// addresses (beginning with "http") count. Each browser has a cache of its own that lives two
// seconds. Logs go to the Debug Console under "URLDetector".

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "System/TextAccessibilityHelper.h"

class BrowserURLDetector : public QObject {
    Q_OBJECT
public:
    static constexpr double cacheDuration = 2.0;

    explicit BrowserURLDetector(QObject* parent = nullptr);
    static BrowserURLDetector& shared();

    /// Firefox, Chromium, Chrome, Brave, Edge, Vivaldi or Opera (desktop-file id or WM_CLASS,
    /// compared case-insensitively).
    static bool isSupportedBrowser(const QString& bundleIdentifier);
    /// The page address of the browser's focused window, or none. Main thread.
    std::optional<QString> detectURL(const TextAccessibilityHelper::TargetApp& app);
    /// The same without the main thread waiting for the browser: the browser's tree is read on
    /// a worker thread, and `done` gets the address on the main thread.
    void detectURL(const TextAccessibilityHelper::TargetApp& app, std::function<void(std::optional<QString>)> done);
    /// A document, spreadsheet or presentation of Google's online editor.
    static bool isGoogleDocsURL(const QString& url);
    /// Forgets every cached address (after the browser permission was asked for again).
    void resetCache() { m_cache.clear(); }

private:
    /// The browser's address from the cache while it is fresh (main thread).
    std::optional<QString> cached(const QString& key);
    void remember(const QString& key, const QString& url);
    /// The address read from the browser's tree, on the calling thread.
    static QString readURL(qint64 pid);

    struct Cached {
        QString url;
        double at = 0;
    };
    QHash<QString, Cached> m_cache; // per browser
};
