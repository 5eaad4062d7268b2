#include "Platform/AtSpiThread.h"

#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <thread>

#undef signals // glib headers use the word
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("AtSpi"), message); }

/// One job on its way through the thread, shared by the caller and the thread.
struct Ticket {
    enum class State { queued, running, finished, abandoned };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::queued;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    std::function<void()> work;
    /// Runs on the thread once the work is done (it posts the answer back).
    std::function<void()> after;
};

thread_local bool onAccessibilityThread = false;
thread_local const Ticket* runningTicket = nullptr;
std::atomic<int> redirected{0};

/// The thread and its main context. Made on first use and never ended: libatspi's objects and
/// connections live until the process ends, and releasing one is a job for this thread.
class Worker {
public:
    Worker()
    {
        m_context = g_main_context_new();
        static GSourceFuncs funcs = {&Worker::prepare, &Worker::check, &Worker::dispatch, nullptr, nullptr, nullptr};
        GSource* source = g_source_new(&funcs, sizeof(Source));
        reinterpret_cast<Source*>(source)->worker = this;
        g_source_set_name(source, "accessibility jobs");
        // Not recursive (GLib's default): a job never starts inside another job's libatspi call.
        g_source_attach(source, m_context);
        g_source_unref(source);
        std::thread([this] { loop(); }).detach();
    }

    static Worker& shared()
    {
        static Worker* worker = started(new Worker);
        return *worker;
    }
    static GMainContext* contextIfStarted()
    {
        Worker* w = s_started.load();
        return w ? w->m_context : nullptr;
    }

    void push(std::shared_ptr<Ticket> ticket)
    {
        {
            std::lock_guard guard(m_lock);
            m_queue.push_back(std::move(ticket));
        }
        g_main_context_wakeup(m_context);
    }

private:
    struct Source {
        GSource base;
        Worker* worker;
    };
    static Worker* started(Worker* w)
    {
        s_started.store(w);
        return w;
    }
    static Worker* of(GSource* s) { return reinterpret_cast<Source*>(s)->worker; }
    static gboolean prepare(GSource* s, gint* timeout)
    {
        *timeout = -1;
        return of(s)->hasJobs();
    }
    static gboolean check(GSource* s) { return of(s)->hasJobs(); }
    static gboolean dispatch(GSource* s, GSourceFunc, gpointer)
    {
        of(s)->runOne();
        return G_SOURCE_CONTINUE;
    }

    bool hasJobs()
    {
        std::lock_guard guard(m_lock);
        return !m_queue.empty();
    }

    void loop()
    {
        onAccessibilityThread = true;
        g_main_context_push_thread_default(m_context);
        GMainLoop* loop = g_main_loop_new(m_context, FALSE);
        // Between jobs the loop dispatches libatspi's connections (events, cache updates), so
        // nothing piles up in them.
        g_main_loop_run(loop);
    }

    void runOne()
    {
        std::shared_ptr<Ticket> ticket;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty())
                return;
            ticket = std::move(m_queue.front());
            m_queue.pop_front();
        }
        {
            std::lock_guard guard(ticket->lock);
            if (ticket->state == Ticket::State::abandoned)
                return;
            if (ticket->deadline.hasExpired()) {
                // Its caller has given up on it already (or is about to): not worth the calls.
                ticket->state = Ticket::State::abandoned;
                ticket->changed.notify_all();
                return;
            }
            ticket->state = Ticket::State::running;
        }
        runningTicket = ticket.get();
        try {
            ticket->work();
        } catch (const std::exception& e) {
            log(QStringLiteral("An accessibility job failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            log(QStringLiteral("An accessibility job failed"));
        }
        runningTicket = nullptr;
        {
            std::lock_guard guard(ticket->lock);
            ticket->state = Ticket::State::finished;
        }
        ticket->changed.notify_all();
        if (ticket->after)
            ticket->after();
    }

    static inline std::atomic<Worker*> s_started{nullptr};
    GMainContext* m_context = nullptr;
    std::mutex m_lock;
    std::deque<std::shared_ptr<Ticket>> m_queue;
};

/// Says once per caller that it asked on the main thread, where nothing waits.
void warnMainThread(const char* caller)
{
    static std::mutex lock;
    static QSet<QByteArray> warned;
    std::lock_guard guard(lock);
    const QByteArray name(caller ? caller : "?");
    if (warned.contains(name))
        return;
    warned.insert(name);
    log(QStringLiteral("%1 was asked on the main thread, which never waits for accessibility: no answer")
            .arg(QString::fromLatin1(name)));
}
}

bool AtSpiThread::isCurrent() { return onAccessibilityThread; }

bool AtSpiThread::jobExpired() { return runningTicket && runningTicket->deadline.hasExpired(); }

void* AtSpiThread::mainContext() { return Worker::shared().contextIfStarted(); }

int AtSpiThread::redirectedConnections() { return redirected.load(); }

bool AtSpiThread::wait(std::function<void()> work, QDeadlineTimer deadline, const char* caller, bool mainThreadMayWait)
{
    if (isCurrent()) {
        work();
        return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!mainThreadMayWait && app && QThread::currentThread() == app->thread()) {
        warnMainThread(caller);
        return false;
    }
    if (deadline.hasExpired())
        return false;
    auto ticket = std::make_shared<Ticket>();
    ticket->deadline = deadline;
    ticket->work = std::move(work);
    Worker::shared().push(ticket);
    std::unique_lock guard(ticket->lock);
    const auto ended = [&] { return ticket->state == Ticket::State::finished || ticket->state == Ticket::State::abandoned; };
    if (deadline.isForever())
        ticket->changed.wait(guard, ended);
    else
        ticket->changed.wait_until(guard, deadline.deadline<std::chrono::steady_clock>(), ended);
    if (ticket->state == Ticket::State::finished)
        return true;
    if (ticket->state == Ticket::State::queued)
        ticket->state = Ticket::State::abandoned;
    return false;
}

void AtSpiThread::submit(QObject* receiver, std::function<void()> work, std::function<void(bool ran)> finish, QDeadlineTimer deadline)
{
    // Whichever comes first answers: the job's end or its deadline.
    struct Answer {
        std::atomic<bool> given{false};
        std::function<void(bool)> finish;
    };
    auto answer = std::make_shared<Answer>();
    answer->finish = std::move(finish);
    auto ticket = std::make_shared<Ticket>();
    ticket->deadline = deadline;
    ticket->work = std::move(work);
    // The answer goes through the application object (it outlives every receiver); the receiver,
    // a main-thread object, is checked there, on its own thread.
    QPointer<QObject> target(receiver);
    ticket->after = [answer, target] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, target] {
            if (target && !answer->given.exchange(true))
                answer->finish(true);
        }, Qt::QueuedConnection);
    };
    if (!deadline.isForever()) {
        std::weak_ptr<Ticket> queued = ticket;
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())), receiver, [answer, queued] {
            if (const auto t = queued.lock()) {
                std::lock_guard guard(t->lock);
                if (t->state == Ticket::State::queued)
                    t->state = Ticket::State::abandoned;
            }
            if (!answer->given.exchange(true))
                answer->finish(false);
        });
    }
    Worker::shared().push(std::move(ticket));
}

void AtSpiThread::run(std::function<void()> job)
{
    if (isCurrent()) {
        job();
        return;
    }
    auto ticket = std::make_shared<Ticket>();
    ticket->work = std::move(job);
    Worker::shared().push(std::move(ticket));
}

// libatspi sets up each of its bus connections with this function of its own: the connection to
// the accessibility bus in atspi_init and the direct connection to each application it talks to
// (when the application answers with a bus address of its own). libatspi 2.46 asks for the
// default main context in both places whatever atspi_set_main_context said, so the main thread
// would dispatch those connections in Qt's event loop. Defined here, this function is the one
// libatspi's calls reach (its calls go through the dynamic linker); it hands every connection to
// the accessibility thread's own context instead and leaves the rest to libatspi's.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const Setup library = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (!library)
        return;
    GMainContext* own = Worker::contextIfStarted();
    if (own && context != own && (!context || context == g_main_context_default())) {
        context = own;
        ++redirected;
    }
    library(connection, context);
}
