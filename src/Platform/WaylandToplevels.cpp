#include "Platform/WaylandToplevels.h"

#include "Platform/DesktopApps.h"
#include "Platform/StdoutLog.h"
#include "Platform/UserProcesses.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <wayland-client.h>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace {
void toplevelsLog(const QString& message) { StdoutLog::line(QStringLiteral("FrontApp"), message); }

constexpr uint32_t toplevelManagerVersion = 3;

/// The display socket named by a process's environment (empty where unreadable).
QString environDisplay(const UserProcesses& processes, qint64 pid)
{
    const QHash<QByteArray, QByteArray> environment = processes.environment(pid);
    const auto display = environment.constFind("WAYLAND_DISPLAY");
    if (display == environment.cend())
        return {};
    return WaylandToplevels::displaySocket(QString::fromLocal8Bit(environment.value("XDG_RUNTIME_DIR")), QString::fromLocal8Bit(*display));
}

/// The program names an app id stands for.
QStringList namesOfAppId(const QString& appId)
{
    QStringList names{appId};
    const QString last = appId.section(QLatin1Char('.'), -1);
    if (!last.isEmpty() && last != appId)
        names << last;
    for (const QString& folder : DesktopApps::applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + appId + QStringLiteral(".desktop");
        if (!QFileInfo::exists(path))
            continue;
        const QStringList exec = DesktopApps::splitExec(DesktopApps::readEntryGroup(path).value(QStringLiteral("Exec")));
        if (!exec.isEmpty())
            names << QFileInfo(exec.first()).fileName();
        break;
    }
    names.removeAll(QString());
    return names;
}
}

QString WaylandToplevels::displaySocket(const QString& runtimeDir, const QString& waylandDisplay)
{
    const QString name = waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return runtimeDir.isEmpty() ? QString() : QDir::cleanPath(runtimeDir + QLatin1Char('/') + name);
}

qint64 WaylandToplevels::processOfAppId(const QString& appId, const QString& procRoot, const QString& display)
{
    if (appId.isEmpty())
        return 0;
    const QString ours = !display.isEmpty() ? display
                                            : displaySocket(qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    const QStringList wanted = namesOfAppId(appId);
    const auto named = [&](const QString& name) {
        return std::any_of(wanted.cbegin(), wanted.cend(), [&](const QString& w) { return name.compare(w, Qt::CaseInsensitive) == 0; });
    };
    struct Candidate {
        qint64 parent = 0;
        qint64 start = 0;
        bool here = false; ///< started in this session
    };
    QHash<qint64, Candidate> found;
    UserProcesses processes(procRoot);
    for (const UserProcesses::Process& p : processes.scan()) {
        if (std::none_of(p.names.cbegin(), p.names.cend(), named) && !named(p.script))
            continue;
        const std::optional<UserProcesses::Start> started = processes.started(p.pid);
        if (!started)
            continue;
        found.insert(p.pid, Candidate{started->parent, started->ticks, !ours.isEmpty() && environDisplay(processes, p.pid) == ours});
    }
    const bool anyHere = std::any_of(found.cbegin(), found.cend(), [](const Candidate& c) { return c.here; });
    qint64 best = 0;
    qint64 bestStart = -1;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (found.contains(it->parent))
            continue; // a child of another: the first of the tree stands for them
        if (anyHere && !it->here)
            continue;
        if (it->start > bestStart || (it->start == bestStart && it.key() > best)) {
            best = it.key();
            bestStart = it->start;
        }
    }
    return best;
}

struct WaylandToplevels::Impl {
    WaylandToplevels* owner = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    wl_callback* firstAnswer = nullptr;
    QSocketNotifier* notifier = nullptr;

    struct Window {
        QString appId, title;           // as last done
        QString nextAppId, nextTitle;   // since then
        bool activated = false, nextActivated = false;
        qint64 pid = 0;
        QString pidOf;                  // the app id `pid` was found for
    };
    std::map<zwlr_foreign_toplevel_handle_v1*, Window> windows;
    zwlr_foreign_toplevel_handle_v1* active = nullptr;

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
            return;
        self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, toplevelManagerVersion)));
        static const zwlr_foreign_toplevel_manager_v1_listener listener{&Impl::toplevel, &Impl::finished};
        zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &listener, self);
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    // The registry's first answer is in: the manager is bound now, or the compositor has none.
    static void answered(void* data, wl_callback* callback, uint32_t)
    {
        auto* self = static_cast<Impl*>(data);
        wl_callback_destroy(callback);
        self->firstAnswer = nullptr;
        if (self->manager) {
            toplevelsLog(QStringLiteral("Following the active window through the compositor's window list"));
            emit self->owner->offered();
        } else {
            emit self->owner->notOffered();
        }
    }

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* self = static_cast<Impl*>(data);
        static const zwlr_foreign_toplevel_handle_v1_listener listener{
            &Impl::title, &Impl::appId, &Impl::outputEnter, &Impl::outputLeave, &Impl::state, &Impl::done, &Impl::closed, &Impl::parent};
        self->windows[handle] = {};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*)
    {
        auto* self = static_cast<Impl*>(data);
        toplevelsLog(QStringLiteral("The compositor ended its window list"));
        emit self->owner->lost();
    }

    static void title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* text)
    {
        static_cast<Impl*>(data)->windows[handle].nextTitle = QString::fromUtf8(text);
    }
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* id)
    {
        static_cast<Impl*>(data)->windows[handle].nextAppId = QString::fromUtf8(id);
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states)
    {
        bool activated = false;
        const auto* values = static_cast<const uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                activated = true;
        static_cast<Impl*>(data)->windows[handle].nextActivated = activated;
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    // The window's changes since its last `done` take effect together.
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* self = static_cast<Impl*>(data);
        Window& w = self->windows[handle];
        const bool wasActive = w.activated;
        const QString before = w.appId;
        w.appId = w.nextAppId;
        w.title = w.nextTitle;
        w.activated = w.nextActivated;
        if (w.activated) {
            if (w.pidOf != w.appId || w.pid <= 0 || !UserProcesses().started(w.pid)) {
                w.pid = processOfAppId(w.appId);
                w.pidOf = w.appId;
            }
            if (!wasActive || self->active != handle || before != w.appId) {
                self->active = handle;
                if (w.pid <= 0)
                    toplevelsLog(QStringLiteral("No process found for the active window's app id"));
                emit self->owner->activated(w.pid, w.appId, w.title);
            }
        } else if (self->active == handle) {
            self->active = nullptr;
            emit self->owner->noneActive();
        }
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        auto* self = static_cast<Impl*>(data);
        self->windows.erase(handle);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (self->active == handle) {
            self->active = nullptr;
            emit self->owner->noneActive();
        }
    }

    void read()
    {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        if (wl_display_read_events(display) < 0 && errno != EAGAIN) {
            gone();
            return;
        }
        if (wl_display_dispatch_pending(display) < 0) {
            gone();
            return;
        }
        wl_display_flush(display);
    }

    void gone()
    {
        if (notifier)
            notifier->setEnabled(false);
        toplevelsLog(QStringLiteral("The connection to the compositor's window list was lost"));
        if (firstAnswer)
            emit owner->notOffered();
        else
            emit owner->lost();
    }

    ~Impl()
    {
        delete notifier;
        for (auto& [handle, window] : windows)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (firstAnswer)
            wl_callback_destroy(firstAnswer);
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }
};

WaylandToplevels::WaylandToplevels(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) { d->owner = this; }
WaylandToplevels::~WaylandToplevels() = default;

bool WaylandToplevels::start()
{
    if (d->display)
        return true;
    d->display = wl_display_connect(nullptr);
    if (!d->display)
        return false;
    static const wl_registry_listener listener{&Impl::global, &Impl::globalRemove};
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &listener, d.get());
    // Answered after every global has been announced: then it is known whether the list is there.
    static const wl_callback_listener answer{&Impl::answered};
    d->firstAnswer = wl_display_sync(d->display);
    wl_callback_add_listener(d->firstAnswer, &answer, d.get());
    wl_display_flush(d->display);
    d->notifier = new QSocketNotifier(wl_display_get_fd(d->display), QSocketNotifier::Read);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->read(); });
    return true;
}
