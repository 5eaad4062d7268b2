#include "Platform/WaylandDataControl.h"

#include "Platform/Clock.h"
#include "Platform/DesktopSession.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandFrontApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("DataControl"), message); }

constexpr qsizetype maxContentBytes = 32 * 1024 * 1024; // larger content is not kept
constexpr int readDeadlineMs = 2000;                     // for every format, for an app that never writes

/// Reads every pipe to its end at once, giving up on those still open at the deadline; past the
/// size limit (all of them together) nothing is kept. The app that owns the content writes each
/// type when its own loop gets to it: asked for them all together, it writes them in one go,
/// where one after the other each waited for a turn of that loop (on a busy desktop, the whole
/// read took seconds). Returns the bytes of each pipe, or nullopt where it did not end in time.
std::optional<std::vector<std::optional<QByteArray>>> readAll(const std::vector<int>& fds, qsizetype budget)
{
    std::vector<std::optional<QByteArray>> out(fds.size(), QByteArray());
    std::vector<bool> open(fds.size(), true);
    QElapsedTimer timer;
    timer.start();
    char buf[65536];
    for (;;) {
        std::vector<pollfd> polled;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i)
            if (open[i]) {
                polled.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        if (polled.empty())
            return out;
        const int left = readDeadlineMs - int(timer.elapsed());
        const int r = left > 0 ? ::poll(polled.data(), nfds_t(polled.size()), left) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) { // the deadline: what has not ended is not kept
            for (size_t i : which)
                out[i].reset();
            return out;
        }
        for (size_t k = 0; k < polled.size(); ++k) {
            if (!(polled[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const size_t i = which[k];
            const ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                open[i] = false;
                if (n < 0)
                    out[i].reset();
                continue;
            }
            out[i]->append(buf, n);
            budget -= n;
            if (budget < 0)
                return std::nullopt;
        }
    }
}

void writeAll(int fd, const QByteArray& data)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < data.size() && timer.elapsed() < readDeadlineMs) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, readDeadlineMs) <= 0)
            break;
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        done += n;
    }
}

const QString markerType = QStringLiteral("application/x-quorvel-offer");
}

struct WaylandDataControl::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    uint32_t managerVersion = 0;
    zwlr_data_control_device_v1* device = nullptr;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};

    // Offers announced by the compositor, with the types each has (connection thread only).
    std::map<zwlr_data_control_offer_v1*, QStringList> offerTypes;

    struct Source {
        zwlr_data_control_source_v1* source = nullptr;
        quint64 id = 0;
        Formats formats;
        std::shared_ptr<std::atomic<bool>> served;
        Selection which = Selection::clipboard;
        Impl* owner = nullptr;
    };

    mutable std::mutex mutex;
    struct State {
        Formats formats;    // what the selection holds now, as read
        quint64 ownId = 0;  // ours, while it is ours
        quint64 placedId = 0; // ours, once the compositor has taken it (it serves it to others)
        quint64 changes = 0;  // how often another app (or none) took it
        bool reading = false; // another app's content announced and still being read
        qint64 frontPid = 0;  // the app in front when the latest change came (0: not known)
    };
    State state[2];
    // Told, each once, at the next change of the selection: another owner announced, its content
    // read, an offer of ours made or taken by the compositor (called on the thread that made the
    // change, outside the lock).
    std::vector<std::function<void()>> changeWaiters[2];
    quint64 nextId = 0;
    std::vector<std::function<void()>> pending; // work for the connection thread
    std::map<zwlr_data_control_source_v1*, std::unique_ptr<Source>> sources;

    static int index(Selection s) { return s == Selection::primary ? 1 : 0; }

    /// Tells those waiting for a change of `which` (outside the lock).
    void changed(Selection which)
    {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex);
            waiters.swap(changeWaiters[index(which)]);
        }
        for (auto& waiter : waiters)
            waiter();
    }

    // --- listeners ---
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        auto* self = static_cast<Impl*>(data);
        if (!self->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!self->manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            self->managerVersion = std::min<uint32_t>(version, 2);
            self->manager = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->managerVersion));
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* mime)
    {
        static_cast<Impl*>(data)->offerTypes[offer].append(QString::fromUtf8(mime));
    }
    static void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* self = static_cast<Impl*>(data);
        static const zwlr_data_control_offer_v1_listener listener{&Impl::offerType};
        self->offerTypes[offer] = {};
        zwlr_data_control_offer_v1_add_listener(offer, &listener, self);
    }
    void selectionChanged(Selection which, zwlr_data_control_offer_v1* offer)
    {
        const QStringList types = offer ? offerTypes[offer] : QStringList();
        Formats formats;
        const bool ours = types.contains(markerType);
        if (!ours) {
            // Who was in front as it came: the app that made it (the tracker answers at once).
            const auto front = WaylandFrontApp::frontmostIfFollowing();
            {
                // The owner has changed from here on, while its content is still being read.
                std::lock_guard lock(mutex);
                State& s = state[index(which)];
                ++s.changes;
                s.reading = offer != nullptr;
                s.frontPid = front ? front->pid : 0;
            }
            changed(which);
        }
        if (offer && !ours) {
            // Another app's: read every format now, so a snapshot never waits for it.
            QElapsedTimer timer;
            timer.start();
            std::vector<int> fds;
            for (const QString& type : types) {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) != 0)
                    break;
                zwlr_data_control_offer_v1_receive(offer, type.toUtf8().constData(), ends[1]);
                ::close(ends[1]);
                fds.push_back(ends[0]);
            }
            wl_display_flush(display);
            const auto read = readAll(fds, maxContentBytes);
            for (int fd : fds)
                ::close(fd);
            qsizetype bytes = 0;
            if (!read) {
                log(QStringLiteral("Another app's clipboard is larger than %1 MB; it is not kept").arg(maxContentBytes >> 20));
            } else {
                for (size_t i = 0; i < read->size(); ++i)
                    if ((*read)[i]) {
                        formats.append({types[qsizetype(i)], *(*read)[i]});
                        bytes += (*read)[i]->size();
                    }
            }
            if (which == Selection::clipboard || timer.elapsed() >= 250)
                log(QStringLiteral("Another app's %1: %2 of %3 formats, %4 bytes, read in %5 ms")
                        .arg(which == Selection::clipboard ? QStringLiteral("clipboard") : QStringLiteral("selection"))
                        .arg(formats.size()).arg(types.size()).arg(bytes).arg(timer.elapsed()));
        }
        if (offer) {
            offerTypes.erase(offer);
            zwlr_data_control_offer_v1_destroy(offer);
        }
        if (ours)
            return;
        {
            std::lock_guard lock(mutex);
            State& s = state[index(which)];
            s.formats = formats;
            s.ownId = 0;
            s.reading = false;
        }
        changed(which);
    }
    static void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        static_cast<Impl*>(data)->selectionChanged(Selection::clipboard, offer);
    }
    static void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        static_cast<Impl*>(data)->selectionChanged(Selection::primary, offer);
    }
    static void finished(void* data, zwlr_data_control_device_v1*)
    {
        log(QStringLiteral("The compositor ended the data-control device"));
    }

    static void sourceSend(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd)
    {
        auto* source = static_cast<Source*>(data);
        const QString type = QString::fromUtf8(mime);
        for (const auto& [format, bytes] : source->formats)
            if (format == type) {
                writeAll(fd, bytes);
                if (source->served && type != markerType)
                    source->served->store(true);
                break;
            }
        ::close(fd);
    }
    static void sourceCancelled(void* data, zwlr_data_control_source_v1* handle)
    {
        auto* source = static_cast<Source*>(data);
        Impl* self = source->owner;
        {
            std::lock_guard lock(self->mutex);
            State& s = self->state[index(source->which)];
            if (s.ownId == source->id)
                s.ownId = 0;
        }
        zwlr_data_control_source_v1_destroy(handle);
        self->sources.erase(handle);
    }

    void run()
    {
        for (;;) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard lock(mutex);
                work.swap(pending);
            }
            for (auto& w : work)
                w();
            if (stopping)
                return;
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            wl_display_flush(display);
            pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                wl_display_cancel_read(display);
                return;
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display) < 0)
                    return;
            } else {
                wl_display_cancel_read(display);
            }
            if (fds[1].revents & POLLIN) {
                uint64_t n;
                [[maybe_unused]] auto r = ::read(wakeFd, &n, sizeof n);
            }
            if (wl_display_dispatch_pending(display) < 0) {
                log(QStringLiteral("The data-control connection was lost"));
                return;
            }
        }
    }

    void post(std::function<void()> work)
    {
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(work));
        }
        const uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wakeFd, &one, sizeof one);
    }

    ~Impl()
    {
        if (thread.joinable()) {
            stopping = true;
            post([] {});
            thread.join();
        }
        for (auto& [handle, source] : sources)
            zwlr_data_control_source_v1_destroy(handle);
        if (device)
            zwlr_data_control_device_v1_destroy(device);
        if (manager)
            zwlr_data_control_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

WaylandDataControl::WaylandDataControl(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
WaylandDataControl::~WaylandDataControl() = default;

namespace {
// The connection is opened on a thread of its own: connecting and the first round trips wait on
// the compositor, and KWin, before it answers a new connection of a program its desktop entry
// gives fake input, reads the program's whole file (a second for a development build), which
// held the app's main thread at its first paste.
struct Opening {
    std::mutex mutex;
    bool started = false;
    bool finished = false;
    WaylandDataControl* instance = nullptr;
    std::vector<std::function<void()>> waiters; // told, each once, when it has finished
};

/// Marks the opening finished with `instance` and tells those waiting for it.
void finishOpening(Opening& o, WaylandDataControl* instance)
{
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(o.mutex);
        o.instance = instance;
        o.finished = true;
        waiters.swap(o.waiters);
    }
    for (auto& waiter : waiters)
        waiter();
}

Opening& opening()
{
    // Kept for the process's life: the opening thread may still run at exit.
    static Opening* state = new Opening;
    return *state;
}

// At exit the connection closes (its thread stops first), unless it is still being opened.
struct CloseAtExit {
    ~CloseAtExit()
    {
        Opening& o = opening();
        std::lock_guard lock(o.mutex);
        if (o.finished) {
            delete o.instance;
            o.instance = nullptr;
        }
    }
};
}

std::unique_ptr<WaylandDataControl> WaylandDataControl::connect()
{
    auto impl = std::make_unique<Impl>();
    impl->display = wl_display_connect(nullptr);
    if (!impl->display)
        return nullptr;
    static const wl_registry_listener listener{&Impl::global, &Impl::globalRemove};
    impl->registry = wl_display_get_registry(impl->display);
    wl_registry_add_listener(impl->registry, &listener, impl.get());
    if (wl_display_roundtrip(impl->display) < 0 || !impl->seat || !impl->manager) {
        log(QStringLiteral("The compositor offers no data-control: the clipboard goes through the app's own window"));
        return nullptr;
    }
    static const zwlr_data_control_device_v1_listener deviceListener{
        &Impl::dataOffer, &Impl::selection, &Impl::finished, &Impl::primarySelection};
    impl->device = zwlr_data_control_manager_v1_get_data_device(impl->manager, impl->seat);
    zwlr_data_control_device_v1_add_listener(impl->device, &deviceListener, impl.get());
    impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The first selection events come with this round trip: the current content is read
    // before anyone asks for it.
    if (wl_display_roundtrip(impl->display) < 0)
        return nullptr;
    impl->thread = std::thread([p = impl.get()] { p->run(); });
    log(QStringLiteral("Clipboard through data-control%1").arg(impl->managerVersion >= 2 ? QStringLiteral(", with the primary selection") : QString()));
    return std::unique_ptr<WaylandDataControl>(new WaylandDataControl(std::move(impl)));
}

void WaylandDataControl::open()
{
    Opening& o = opening();
    {
        std::lock_guard lock(o.mutex);
        if (o.started)
            return;
        o.started = true;
    }
    static CloseAtExit closeAtExit;
    if (!DesktopSession::current().isWayland()) {
        finishOpening(o, nullptr);
        return;
    }
    std::thread([] {
        std::unique_ptr<WaylandDataControl> made = connect();
        finishOpening(opening(), made.release());
    }).detach();
}

WaylandDataControl* WaylandDataControl::shared()
{
    open();
    Opening& o = opening();
    std::lock_guard lock(o.mutex);
    return o.finished ? o.instance : nullptr;
}

bool WaylandDataControl::isOpening()
{
    Opening& o = opening();
    std::lock_guard lock(o.mutex);
    return o.started && !o.finished;
}

bool WaylandDataControl::hasPrimary() const { return d->managerVersion >= 2; }

quint64 WaylandDataControl::offer(Selection which, const Formats& formats, std::shared_ptr<std::atomic<bool>> served)
{
    quint64 id;
    {
        std::lock_guard lock(d->mutex);
        id = ++d->nextId;
        Impl::State& s = d->state[Impl::index(which)];
        s.ownId = id;
        s.formats = formats;
        s.frontPid = getpid(); // ours: made here, whoever is in front
    }
    d->changed(which);
    Impl* impl = d.get();
    d->post([impl, which, formats, served, id] {
        if (which == Selection::primary && impl->managerVersion < 2)
            return;
        if (formats.isEmpty()) { // cleared
            if (which == Selection::primary)
                zwlr_data_control_device_v1_set_primary_selection(impl->device, nullptr);
            else
                zwlr_data_control_device_v1_set_selection(impl->device, nullptr);
            return;
        }
        auto source = std::make_unique<Impl::Source>();
        source->source = zwlr_data_control_manager_v1_create_data_source(impl->manager);
        source->id = id;
        source->formats = formats;
        source->formats.append({markerType, QByteArray::number(id)});
        source->served = served;
        source->which = which;
        source->owner = impl;
        static const zwlr_data_control_source_v1_listener listener{&Impl::sourceSend, &Impl::sourceCancelled};
        zwlr_data_control_source_v1_add_listener(source->source, &listener, source.get());
        for (const auto& [type, bytes] : source->formats)
            zwlr_data_control_source_v1_offer(source->source, type.toUtf8().constData());
        if (which == Selection::primary)
            zwlr_data_control_device_v1_set_primary_selection(impl->device, source->source);
        else
            zwlr_data_control_device_v1_set_selection(impl->device, source->source);
        impl->sources.emplace(source->source, std::move(source));
        // The compositor answers a sync after every earlier request of this connection: from
        // then on another app that pastes is given this offer, not the one before.
        struct Placed {
            Impl* impl;
            Selection which;
            quint64 id;
        };
        static const wl_callback_listener placedListener{[](void* data, wl_callback* callback, uint32_t) {
            auto* placed = static_cast<Placed*>(data);
            {
                std::lock_guard lock(placed->impl->mutex);
                Impl::State& s = placed->impl->state[Impl::index(placed->which)];
                if (s.ownId == placed->id)
                    s.placedId = placed->id;
            }
            placed->impl->changed(placed->which);
            wl_callback_destroy(callback);
            delete placed;
        }};
        wl_callback_add_listener(wl_display_sync(impl->display), &placedListener, new Placed{impl, which, id});
    });
    return id;
}

bool WaylandDataControl::ownOfferPlaced(Selection which) const
{
    std::lock_guard lock(d->mutex);
    const Impl::State& s = d->state[Impl::index(which)];
    return s.ownId != 0 && s.placedId == s.ownId;
}

bool WaylandDataControl::holds(Selection which, quint64 id) const
{
    std::lock_guard lock(d->mutex);
    return id != 0 && d->state[Impl::index(which)].ownId == id;
}

WaylandDataControl::Formats WaylandDataControl::current(Selection which) const
{
    std::lock_guard lock(d->mutex);
    return d->state[Impl::index(which)].formats;
}

WaylandDataControl::Changes WaylandDataControl::changes(Selection which) const
{
    std::lock_guard lock(d->mutex);
    const Impl::State& s = d->state[Impl::index(which)];
    return {s.changes, s.reading, s.frontPid};
}

QByteArray WaylandDataControl::textBytes(Selection which) const
{
    const Formats formats = current(which);
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"})
        for (const auto& [format, bytes] : formats)
            if (format == QLatin1String(type))
                return bytes;
    return {};
}

QString WaylandDataControl::text(Selection which) const { return QString::fromUtf8(textBytes(which)); }

// One caller's wait in `whenSettled` (main thread only).
struct WaylandDataControl::Wait {
    Selection which = Selection::primary;
    std::function<bool(WaylandDataControl*)> settled;
    std::function<void(WaylandDataControl*, bool)> then;
    Clock* clock = nullptr;
    Clock::TimerId timer = 0;
    bool done = false;

    void finish(WaylandDataControl* control, bool inTime)
    {
        if (done)
            return;
        done = true;
        // The clock a test installed may be gone by now; its timers went with it.
        if (timer && &Clock::shared() == clock)
            clock->cancel(timer);
        const auto call = std::move(then);
        call(control, inTime);
    }

    /// Told by another thread: looked at again on the main thread.
    static void wake(const std::shared_ptr<Wait>& wait)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [wait] {
                if (!wait->done)
                    step(wait);
            }, Qt::QueuedConnection);
    }

    /// The connection once it has opened (null where there is none); none while it opens.
    static std::optional<WaylandDataControl*> opened()
    {
        Opening& o = opening();
        std::lock_guard lock(o.mutex);
        return o.finished ? std::optional<WaylandDataControl*>(o.instance) : std::nullopt;
    }

    /// Finishes the wait if the connection is open and what is waited for has come; else asks
    /// to be told when that may be so and returns true.
    static bool step(const std::shared_ptr<Wait>& wait)
    {
        WaylandDataControl::open();
        WaylandDataControl* control;
        {
            Opening& o = opening();
            std::lock_guard lock(o.mutex);
            if (!o.finished) {
                o.waiters.push_back([wait] { wake(wait); });
                return true;
            }
            control = o.instance;
        }
        if (wait->settled(control)) {
            wait->finish(control, true);
            return false;
        }
        if (!control)
            return true; // nothing changes without a connection: the deadline ends it
        {
            std::lock_guard lock(control->d->mutex);
            control->d->changeWaiters[Impl::index(wait->which)].push_back([wait] { wake(wait); });
        }
        // Looked at once more now that a change is told: one that came in between is not missed.
        if (wait->settled(control)) {
            wait->finish(control, true);
            return false;
        }
        return true;
    }
};

void WaylandDataControl::whenSettled(Selection which, std::chrono::nanoseconds deadline, std::function<bool(WaylandDataControl* control)> settled,
                                     std::function<void(WaylandDataControl* control, bool inTime)> then)
{
    auto wait = std::make_shared<Wait>();
    wait->which = which;
    wait->settled = std::move(settled);
    wait->then = std::move(then);
    if (!Wait::step(wait))
        return;
    Clock& clock = Clock::shared();
    wait->clock = &clock;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.monotonic());
    wait->timer = clock.singleShot(std::max(left, std::chrono::milliseconds(0)), [wait] {
        // What came by the deadline counts, though its word has not been looked at yet.
        const auto control = Wait::opened();
        wait->finish(control.value_or(nullptr), control && wait->settled(*control));
    });
}

void WaylandDataControl::whenRead(Selection which, std::chrono::nanoseconds deadline,
                                  std::function<void(WaylandDataControl* control, bool inTime)> then)
{
    whenSettled(which, deadline, [which](WaylandDataControl* control) { return !control || !control->changes(which).reading; }, std::move(then));
}
