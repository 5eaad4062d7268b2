#include "System/BrowserURLDetector.h"

#include "App/DebugConsole.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <deque>

namespace {
void log(const QString& message) { DebugConsole::shared().log(message, DebugConsole::LogLevel::debug, QStringLiteral("URLDetector")); }

QString browserKey(const QString& id)
{
    static const QStringList known = {
        QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("org.chromium.chromium"),
        QStringLiteral("google-chrome"), QStringLiteral("com.google.chrome"), QStringLiteral("brave-browser"),
        QStringLiteral("com.brave.browser"), QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edge"),
        QStringLiteral("vivaldi-stable"), QStringLiteral("vivaldi"), QStringLiteral("com.vivaldi.vivaldi"),
        QStringLiteral("opera"), QStringLiteral("com.opera.opera"),
    };
    QString lower = id.toLower();
    if (lower.endsWith(QLatin1String(".desktop")))
        lower.chop(8);
    return known.contains(lower) ? lower : QString();
}
}

BrowserURLDetector::BrowserURLDetector(QObject* parent)
    : QObject(parent)
{
}

BrowserURLDetector& BrowserURLDetector::shared() { return SharedRegistry::get<BrowserURLDetector>(); }

bool BrowserURLDetector::isSupportedBrowser(const QString& bundleIdentifier) { return !browserKey(bundleIdentifier).isEmpty(); }

std::optional<QString> BrowserURLDetector::detectURL(const TextAccessibilityHelper::TargetApp& app)
{
    const QString key = browserKey(app.bundleIdentifier);
    if (key.isEmpty())
        return std::nullopt;
    const double now = Clock::shared().monotonicSeconds();
    if (auto it = m_cache.find(key); it != m_cache.end() && now - it->at < cacheDuration) {
        log(QStringLiteral("Using cached URL: ") + TextUnits::prefixGraphemes(it->url, 50));
        return it->url;
    }
    const AtSpiElement application = AtSpiAccess::applicationForPid(app.processIdentifier);
    if (!application)
        return std::nullopt;
    // The active window first, then the others; breadth first, at most 500 elements.
    std::deque<AtSpiElement> queue;
    const int windows = application.childCount();
    for (int i = 0; i < windows; ++i)
        if (AtSpiElement w = application.child(i))
            w.isActive() ? queue.push_front(w) : queue.push_back(w);
    int visited = 0;
    while (!queue.empty() && visited < 500) {
        AtSpiElement e = std::move(queue.front());
        queue.pop_front();
        ++visited;
        if (e.roleName() == QLatin1String("document web")) {
            QString url = e.documentAttribute(QStringLiteral("DocURL"));
            if (url.isEmpty())
                url = e.documentAttribute(QStringLiteral("URI"));
            if (url.isEmpty())
                url = e.attributes().value(QStringLiteral("url"));
            if (!url.isEmpty()) {
                m_cache.insert(key, {url, now});
                log(QStringLiteral("Detected URL via AX: ") + TextUnits::prefixGraphemes(url, 80));
                return url;
            }
        }
        const int n = e.childCount();
        for (int i = 0; i < n; ++i)
            if (AtSpiElement c = e.child(i))
                queue.push_back(std::move(c));
    }
    return std::nullopt;
}
