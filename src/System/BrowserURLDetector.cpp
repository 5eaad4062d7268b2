#include "System/BrowserURLDetector.h"

#include "Base/DebugConsole.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/Clock.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <deque>
#include <functional>

namespace {
void detectorLog(const QString& message) { DebugConsole::shared().log(message, DebugConsole::LogLevel::debug, QStringLiteral("URLDetector")); }

constexpr int walkBudget = 500;
constexpr int callTimeoutMs = 1000;

/// A web address: begins with "http" (so secure addresses too); file and about pages are not.
bool isWebAddress(const QString& text) { return text.startsWith(QLatin1String("http")); }

using AtSpiBusReader::Node;

/// The application's windows, the active one first.
std::deque<Node> windowsOf(const Node& application)
{
    std::deque<Node> queue;
    for (const Node& w : AtSpiBusReader::children(application))
        AtSpiBusReader::hasState(w, AtSpiBusReader::stateActive) ? queue.push_front(w) : queue.push_back(w);
    return queue;
}

/// Breadth first from the windows, at most `walkBudget` elements; the first element for which
/// `found` gives a text. The children of elements of the role `skipRole` are left out.
QString walk(const Node& application, const std::function<QString(const Node&, uint role)>& found, std::optional<uint> skipRole = {})
{
    std::deque<Node> queue = windowsOf(application);
    int visited = 0;
    while (!queue.empty() && visited < walkBudget) {
        const Node e = queue.front();
        queue.pop_front();
        ++visited;
        const auto role = AtSpiBusReader::role(e);
        if (!role)
            continue; // gone meanwhile
        const QString value = found(e, *role);
        if (!value.isEmpty())
            return value;
        if (skipRole && *role == *skipRole)
            continue;
        for (const Node& c : AtSpiBusReader::children(e))
            queue.push_back(c);
    }
    return {};
}

/// The URL attribute of a web document (Firefox and Chromium: "DocURL"; others: "URI").
QString urlViaDocument(const Node& application)
{
    return walk(application, [](const Node& e, uint role) -> QString {
        if (role != AtSpiBusReader::roleDocumentWeb)
            return {};
        for (const QString& name : {QStringLiteral("DocURL"), QStringLiteral("URI")}) {
            const QString url = AtSpiBusReader::documentAttribute(e, name);
            if (isWebAddress(url))
                return url;
        }
        return {};
    });
}

/// The address bar: an editable entry whose whole text is a web address.
QString urlViaAddressBar(const Node& application)
{
    return walk(application, [](const Node& e, uint role) -> QString {
        if (role != AtSpiBusReader::roleEntry || !AtSpiBusReader::hasState(e, AtSpiBusReader::stateEditable))
            return {};
        const auto text = AtSpiBusReader::text(e);
        if (!text)
            return {};
        // Browsers that hide the scheme show a bare host: that is not read as an address,
        // since whether it is a secure one cannot be told.
        const QString value = text->trimmed();
        return isWebAddress(value) ? value : QString();
    }, AtSpiBusReader::roleDocumentWeb); // not the page's own fields
}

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

std::optional<QString> BrowserURLDetector::cached(const QString& key)
{
    const double now = Clock::shared().monotonicSeconds();
    if (auto it = m_cache.find(key); it != m_cache.end() && now - it->at < cacheDuration) {
        detectorLog(QStringLiteral("Using cached URL: ") + LogText::address(it->url));
        return it->url;
    }
    return std::nullopt;
}

void BrowserURLDetector::remember(const QString& key, const QString& url)
{
    m_cache.insert(key, {url, Clock::shared().monotonicSeconds()});
    detectorLog(QStringLiteral("Detected URL via AX: ") + LogText::address(url));
}

QString BrowserURLDetector::readURL(qint64 pid)
{
    const Node application = AtSpiBusReader::applicationForPid(pid);
    if (application.isNull())
        return {};
    const QString url = urlViaDocument(application);
    return url.isEmpty() ? urlViaAddressBar(application) : url;
}

std::optional<QString> BrowserURLDetector::detectURL(const TextAccessibilityHelper::TargetApp& app)
{
    const QString key = browserKey(app.bundleIdentifier);
    if (key.isEmpty())
        return std::nullopt;
    if (const auto url = cached(key))
        return url;
    const QString url = readURL(app.processIdentifier);
    if (url.isEmpty())
        return std::nullopt;
    remember(key, url);
    return url;
}

void BrowserURLDetector::detectURL(const TextAccessibilityHelper::TargetApp& app, std::function<void(std::optional<QString>)> done)
{
    const QString key = browserKey(app.bundleIdentifier);
    if (key.isEmpty()) {
        done(std::nullopt);
        return;
    }
    if (const auto url = cached(key)) {
        done(url);
        return;
    }
    QPointer<BrowserURLDetector> self(this);
    const qint64 pid = app.processIdentifier;
    WorkPool::instance()->start([self, key, pid, done] {
        QString url;
        {
            // A connection of this worker's own: a browser that answers slowly holds only it.
            const AtSpiBusReader::ThreadConnection connection(callTimeoutMs);
            if (connection.isConnected())
                url = readURL(pid);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, key, url, done] {
            if (self && !url.isEmpty())
                self->remember(key, url);
            done(url.isEmpty() ? std::nullopt : std::optional<QString>(url));
        }, Qt::QueuedConnection);
    });
}

bool BrowserURLDetector::isGoogleDocsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.host().toLower() != QLatin1String("docs.google.com"))
        return false;
    const QString path = url.path().toLower();
    return path.startsWith(QLatin1String("/document/")) || path.startsWith(QLatin1String("/spreadsheets/"))
        || path.startsWith(QLatin1String("/presentation/"));
}

#include "moc_BrowserURLDetector.cpp"
