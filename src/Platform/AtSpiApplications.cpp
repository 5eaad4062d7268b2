// Finding an application's accessible object and its focused element on the accessibility bus,
// and starting libatspi once the bus answers. What was found last is kept per process and
// checked with one call before the tree is searched again.
#include "Platform/AtSpiAccess.h"

#include "Platform/AtSpiFieldRead.h"
#include "Platform/AtSpiForward.h"
#include "Platform/AtSpiThread.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
AtspiAccessible* acc(void* p) { return static_cast<AtspiAccessible*>(p); }

void log(const QString& message) { StdoutLog::line(QStringLiteral("AtSpi"), message); }

/// Whether the element's states hold each of `states` (false for all when they cannot be read),
/// from one read of its state set.
template <size_t N>
std::array<bool, N> statesOf(const AtSpiElement& element, const std::array<AtspiStateType, N>& states)
{
    std::array<bool, N> out{};
    AtSpiFieldRead::Want want;
    want.states = true;
    const auto bits = element ? AtSpiFieldRead::read(element, want).states : std::nullopt;
    if (!bits)
        return out;
    for (size_t i = 0; i < N; ++i)
        out[i] = (*bits >> unsigned(states[i])) & 1u;
    return out;
}

/// The application and the focused element found last for each process. A look-up checks the
/// one it found before with a single call (the application still answers; the element is
/// still focused) and searches the tree only when that fails: a search costs a call or more
/// per element of the tree, and autocomplete and dictation ask several times per request.
struct FoundLast {
    std::mutex lock;
    std::map<qint64, AtSpiElement> applications;
    /// By the application's object (held in the value, so the key stays its own).
    std::map<void*, std::pair<AtSpiElement, AtSpiElement>> focused;
};
FoundLast& foundLast()
{
    static FoundLast* found = new FoundLast; // never freed: its elements outlive libatspi's exit
    return *found;
}

/// Chromium, and every app built on it, shows only its application and its windows on the bus,
/// their children null, until a client reads an application's attributes: it then builds the
/// accessible tree of its windows and pages (a tenth of a second later) and keeps it for the
/// life of the process. Its own accessibility switch (the one a screen reader trips) is that
/// read; the desktop's accessibility being on only puts the app on the bus, at its start.
void openChromiumTree(const AtSpiElement& app, qint64 pid)
{
    if (app.toolkitName() != QLatin1String("Chromium"))
        return;
    app.attributes();
    log(QStringLiteral("Asked the Chromium application of process %1 for its attributes: it opens its windows' tree").arg(pid));
}
}

namespace AtSpiAccess {
namespace {
constexpr int callTimeoutMs = 1000;
constexpr std::chrono::seconds retryInterval{2};
/// A look-up asked ahead of a read is of no use once the read it was for is over.
constexpr std::chrono::seconds prepareDeadline{3};
}

QString busProblem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session bus");
    // Plain calls with a deadline: a proxy object would first ask the launcher to describe
    // itself and wait 25 s for a launcher that does not answer.
    auto call = [&bus](const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 1000);
    };
    const QDBusReply<QString> address = call(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {});
    if (!address.isValid() || address.value().isEmpty())
        return QStringLiteral("the accessibility bus (org.a11y.Bus) does not answer");
    const QDBusReply<QDBusVariant> enabled = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                                  {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (enabled.isValid() && !enabled.value().variant().toBool())
        return QStringLiteral("accessibility is switched off (org.a11y.Status IsEnabled is false)");
    return {};
}

bool ensureInitialised()
{
    ATSPI_CALL_ON_THREAD(bool, false, ensureInitialised());
    enum class State { untried, up, unavailable };
    static State state = State::untried;
    static QDeadlineTimer nextTry(0);
    if (state == State::up)
        return true;
    if (state == State::unavailable || !nextTry.hasExpired())
        return false;
    // An unreachable bus is asked about again a little later (the user may switch it on).
    nextTry.setRemainingTime(retryInterval);
    if (const QString problem = busProblem(); !problem.isEmpty()) {
        log(QStringLiteral("No accessibility: ") + problem);
        return false;
    }
    // atspi_init that cannot reach the bus marks libatspi initialised all the same, and every
    // later call then ends the process ("Couldn't connect to accessibility bus"): the bus is
    // reached first, and libatspi initialised only once it answers.
    if (!atspi_get_a11y_bus()) {
        log(QStringLiteral("No accessibility: the accessibility bus does not accept a connection"));
        return false;
    }
    if (atspi_init() == 2) {
        state = State::unavailable;
        log(QStringLiteral("No accessibility: libatspi could not start on the accessibility bus"));
        return false;
    }
    // The connections belong to this thread's main context (atspi_init's own set-up asked for
    // the default one, which the main thread runs).
    atspi_set_main_context(static_cast<GMainContext*>(AtSpiThread::mainContext()));
    // Every call waits at most the timeout, also in an application's first seconds (libatspi
    // would wait up to its start-up allowance there, and the thread serves everyone).
    atspi_set_timeout(callTimeoutMs, -1);
    state = State::up;
    return true;
}

AtSpiElement applicationForPid(qint64 pid)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), applicationForPid(pid));
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !ensureInitialised())
        return {};
    {
        FoundLast& found = foundLast();
        std::unique_lock guard(found.lock);
        if (const auto it = found.applications.find(pid); it != found.applications.end()) {
            const AtSpiElement app = it->second;
            guard.unlock();
            GError* error = nullptr;
            atspi_accessible_get_child_count(acc(app.raw()), &error); // answers only while the app lives
            if (!error) {
                atspi_accessible_clear_cache(acc(app.raw()));
                return app;
            }
            g_error_free(error);
            guard.lock();
            found.applications.erase(pid);
            found.focused.erase(app.raw());
        }
    }
    AtSpiElement desktop = AtSpiElement::adopt(atspi_get_desktop(0));
    if (!desktop)
        return {};
    const int n = desktop.childCount();
    for (int i = 0; i < n; ++i) {
        AtSpiElement app = desktop.child(i);
        if (app && app.processId() == pid) {
            // Read roles and children afresh: we do not follow the app's change events. The
            // interfaces an element implements are kept (they come with its kind and never
            // change): otherwise every text or component read first asks for them, a bus round
            // trip of its own. So are the states, which our reads ask for afresh themselves
            // (AtSpiFieldRead): libatspi tests a state of each element the app announces, while
            // it dispatches the announcement, and without kept states that test is a call on
            // the connection being dispatched, which then waits for itself for good.
            atspi_accessible_set_cache_mask(acc(app.raw()), AtspiCache(ATSPI_CACHE_INTERFACES | ATSPI_CACHE_STATES));
            atspi_accessible_clear_cache(acc(app.raw()));
            openChromiumTree(app, pid);
            FoundLast& found = foundLast();
            std::lock_guard guard(found.lock);
            found.applications[pid] = app;
            return app;
        }
    }
    return {};
}

void prepareApplication(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return;
    if (AtSpiThread::isCurrent()) {
        applicationForPid(pid);
        return;
    }
    AtSpiThread::post<bool>(QCoreApplication::instance(), [pid] { return !applicationForPid(pid).isNull(); }, [](std::optional<bool>) {},
                            QDeadlineTimer(prepareDeadline));
}

AtSpiElement focusedElement(const AtSpiElement& application, int nodeBudget)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), focusedElement(application, nodeBudget));
    if (!application)
        return {};
    FoundLast& found = foundLast();
    {
        std::unique_lock guard(found.lock);
        if (const auto it = found.focused.find(application.raw()); it != found.focused.end()) {
            const AtSpiElement last = it->second.second;
            guard.unlock();
            if (last.isFocused())
                return last;
            guard.lock();
            found.focused.erase(application.raw());
        }
    }
    auto remember = [&](const AtSpiElement& e) {
        e.processId(); // asked once here, carried by every copy handed out
        std::lock_guard guard(found.lock);
        found.focused[application.raw()] = {application, e};
        return e;
    };
    // Windows first: the active one, then the rest.
    std::vector<AtSpiElement> windows;
    const int n = application.childCount();
    for (int i = 0; i < n; ++i)
        if (AtSpiElement w = application.child(i))
            windows.push_back(std::move(w));
    std::stable_partition(windows.begin(), windows.end(), [](const AtSpiElement& w) { return w.isActive(); });

    int visited = 0;
    for (const AtSpiElement& window : windows) {
        std::vector<AtSpiElement> stack{window};
        while (!stack.empty() && visited < nodeBudget && !AtSpiThread::jobExpired()) {
            AtSpiElement e = std::move(stack.back());
            stack.pop_back();
            ++visited;
            const auto [focusedNow, showing] = statesOf(e, std::array{ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING});
            if (focusedNow)
                return remember(e);
            if (!showing && !(e == window))
                continue;
            const int count = e.childCount();
            for (int i = count - 1; i >= 0; --i)
                if (AtSpiElement c = e.child(i))
                    stack.push_back(std::move(c));
        }
    }
    return {};
}

AtSpiElement focusedElementForPid(qint64 pid, int nodeBudget)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), focusedElementForPid(pid, nodeBudget));
    if (pid <= 0 || pid == QCoreApplication::applicationPid() || !ensureInitialised())
        return {};
    {
        // The element found last, while it still says it is focused, answers with one call; a
        // gone app answers none and takes the full way below, which forgets it.
        FoundLast& found = foundLast();
        std::unique_lock guard(found.lock);
        if (const auto app = found.applications.find(pid); app != found.applications.end())
            if (const auto it = found.focused.find(app->second.raw()); it != found.focused.end()) {
                const AtSpiElement last = it->second.second;
                guard.unlock();
                if (last.isFocused())
                    return last;
            }
    }
    return focusedElement(applicationForPid(pid), nodeBudget);
}

AtSpiElement lastFocusedElementForPid(qint64 pid)
{
    ATSPI_CALL_ON_THREAD(AtSpiElement, AtSpiElement(), lastFocusedElementForPid(pid));
    FoundLast& found = foundLast();
    std::lock_guard guard(found.lock);
    if (const auto app = found.applications.find(pid); app != found.applications.end())
        if (const auto it = found.focused.find(app->second.raw()); it != found.focused.end())
            return it->second.second;
    return {};
}

}
