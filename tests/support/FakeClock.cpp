#include "FakeClock.h"

#include "TestSupport.h"

#include <QElapsedTimer>

FakeClock::FakeClock(QDateTime start) : m_wallStart(std::move(start)) {}

QDateTime FakeClock::now() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed - m_wallOffset);
    return m_wallStart.addMSecs(ms.count());
}

std::chrono::nanoseconds FakeClock::monotonic() const { return m_elapsed + std::chrono::hours(1); }

Clock::TimerId FakeClock::singleShot(Duration delay, std::function<void()> action)
{
    const TimerId id = m_next++;
    m_timers[id] = Timer{m_elapsed + delay, delay, false, std::move(action)};
    return id;
}

Clock::TimerId FakeClock::repeating(Duration interval, std::function<void()> action)
{
    const TimerId id = m_next++;
    m_timers[id] = Timer{m_elapsed + interval, std::max(interval, Duration(1)), true, std::move(action)};
    return id;
}

void FakeClock::cancel(TimerId id) { m_timers.erase(id); }

bool FakeClock::isPending(TimerId id) const { return m_timers.count(id) != 0; }

void FakeClock::advance(Duration by)
{
    const auto target = m_elapsed + std::chrono::duration_cast<std::chrono::nanoseconds>(by);
    for (;;) {
        // The earliest due timer at or before the target; ties go to the older timer.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        m_elapsed = std::max(m_elapsed, next->second.due);
        const TimerId id = next->first;
        std::function<void()> action = next->second.action;
        if (next->second.repeat)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        action();
        (void)id;
    }
    m_elapsed = target;
}

bool FakeClock::followRealTimeUntil(const std::function<bool()>& reached, std::chrono::milliseconds timeout)
{
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    return TestSupport::waitFor([&] {
        if (reached())
            return true;
        const qint64 now = real.elapsed();
        advance(Duration(now - followed));
        followed = now;
        return reached();
    }, timeout);
}
