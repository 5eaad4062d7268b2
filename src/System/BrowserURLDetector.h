#pragma once
// The address of the page shown in a web browser, read through AT-SPI (the document's URL
// attribute in the browser's focused window). Each browser has a cache of its own that lives
// two seconds. Logs go to the Debug Console under "URLDetector".
//
// This is the part the dictation context needs; the Google Docs rules and the permission reset
// come with the full browser support.

#include <QHash>
#include <QObject>
#include <QString>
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

private:
    struct Cached {
        QString url;
        double at = 0;
    };
    QHash<QString, Cached> m_cache; // per browser
};
