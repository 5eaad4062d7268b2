#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"

#include <QElapsedTimer>
#include <QTimer>

Clock& Clock::shared()
{
    return SharedRegistry::get<Clock>([] { return std::make_unique<SystemClock>(); });
}

Clock& sharedClock() { return Clock::shared(); }

SystemClock::SystemClock() = default;

SystemClock::~SystemClock()
{
    for (QObject* t : std::as_const(m_timers))
        delete t;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::nanoseconds SystemClock::monotonic() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Clock::TimerId SystemClock::start(Duration d, std::function<void()> action, bool repeat)
{
    const TimerId id = m_next++;
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(int(d.count()));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, repeat, action = std::move(action)] {
        if (!repeat) {
            if (QObject* t = m_timers.take(id))
                t->deleteLater();
        }
        action();
    });
    m_timers.insert(id, timer);
    timer->start();
    return id;
}

Clock::TimerId SystemClock::singleShot(Duration delay, std::function<void()> action)
{
    return start(delay, std::move(action), false);
}

Clock::TimerId SystemClock::repeating(Duration interval, std::function<void()> action)
{
    return start(interval, std::move(action), true);
}

void SystemClock::cancel(TimerId id)
{
    if (QObject* t = m_timers.take(id)) {
        static_cast<QTimer*>(t)->stop();
        t->deleteLater();
    }
}

bool SystemClock::isPending(TimerId id) const { return m_timers.contains(id); }
