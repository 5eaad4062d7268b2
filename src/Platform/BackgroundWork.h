#pragma once
// Work for the thread pool whose result comes back to the thread of the object that asked:
// `then` runs there with the result, unless that object is gone by then. `runWithin` gives the
// work a deadline on a clock: `then` runs once, with the result or with none when the deadline
// came first (the work then runs to its end on the pool, and its result is dropped). `Serial`
// runs one such work at a time, for reads that all wait on one peer: work asked while another
// runs waits for it (the newest only: an older waiting one is answered none at once), and each
// answer still comes within its deadline, counted from when it was asked. The work runs on the
// app's work pool unless another pool is given (the desktop-wait pool, for short asks of another
// process that must not queue behind long work).

#include "Platform/Clock.h"
#include "Platform/WorkPool.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace BackgroundWork {

template <class Result>
void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> then, QThreadPool* pool = nullptr)
{
    // The pool's thread never touches the receiver: its own thread may destroy it at any moment,
    // the moment after a check made from here too. The result goes to a courier of its own on the
    // receiver's thread instead, which only the answer deletes, and the receiver is checked there.
    auto* courier = new QObject;
    courier->moveToThread(receiver ? receiver->thread() : QThread::currentThread());
    QPointer<QObject> guard(receiver);
    (pool ? pool : WorkPool::instance())->start([courier, guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(courier, [courier, guard, then = std::move(then), result]() mutable {
            courier->deleteLater();
            if (guard)
                then(std::move(*result));
        }, Qt::QueuedConnection);
    });
}

template <class Result>
void runWithin(QObject* receiver, Clock& clock, std::chrono::milliseconds deadline, std::function<Result()> work,
               std::function<void(std::optional<Result>)> then, QThreadPool* pool = nullptr)
{
    // Both answers come on the receiver's thread (the clock's timers fire on the thread that owns
    // it, the receiver's); whichever is first is the answer.
    struct Answer {
        std::function<void(std::optional<Result>)> then;
        ClockTimerId timer = 0;
        bool given = false;
        void give(std::optional<Result> result)
        {
            if (std::exchange(given, true))
                return;
            auto call = std::exchange(then, {});
            call(std::move(result));
        }
    };
    auto answer = std::make_shared<Answer>();
    answer->then = std::move(then);
    QPointer<QObject> guard(receiver);
    answer->timer = clock.singleShot(deadline, [answer, guard] {
        if (guard)
            answer->give(std::nullopt);
    });
    run<Result>(receiver, std::move(work), [answer, &clock](Result result) {
        if (answer->given)
            return;
        clock.cancel(answer->timer);
        answer->give(std::move(result));
    }, pool);
}

class Serial {
public:
    Serial(QObject* receiver, Clock& clock, std::chrono::milliseconds deadline)
        : m_state(std::make_shared<State>())
    {
        m_state->receiver = receiver;
        m_state->clock = &clock;
        m_state->deadline = deadline;
    }
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;
    ~Serial() { m_state->gone = true; }

    /// Whether a work runs now (its deadline may have passed).
    bool isRunning() const { return m_state->running; }

    template <class Result>
    void run(std::function<Result()> work, std::function<void(std::optional<Result>)> then)
    {
        auto job = std::make_shared<Job>();
        auto result = std::make_shared<std::optional<Result>>();
        job->give = [then = std::move(then), result](bool answered) mutable {
            auto call = std::exchange(then, {});
            if (call)
                call(answered ? std::move(*result) : std::nullopt);
        };
        std::weak_ptr<State> weak = m_state;
        job->start = [weak, weakJob = std::weak_ptr<Job>(job), work = std::move(work), result]() mutable {
            const auto state = weak.lock();
            const auto job = weakJob.lock();
            if (!state || !job)
                return;
            state->running = true;
            BackgroundWork::run<std::shared_ptr<Result>>(state->receiver, [work = std::move(work)] { return std::make_shared<Result>(work()); },
                                                        [weak, job, result](std::shared_ptr<Result> value) {
                *result = std::move(*value);
                job->finish(true);
                if (const auto state = weak.lock(); state && !state->gone) {
                    state->running = false;
                    state->startWaiting();
                }
            });
        };
        QPointer<QObject> guard(m_state->receiver);
        job->timer = m_state->clock->singleShot(m_state->deadline, [weak, job, guard] {
            job->timer = 0;
            if (!guard)
                return;
            job->finish(false);
            if (const auto state = weak.lock(); state && state->waiting == job)
                state->waiting.reset();
        });
        job->clock = m_state->clock;
        if (!m_state->running) {
            job->start();
            return;
        }
        if (m_state->waiting)
            std::exchange(m_state->waiting, {})->finish(false);
        m_state->waiting = job;
    }

private:
    struct Job {
        std::function<void()> start;
        std::function<void(bool answered)> give;
        Clock* clock = nullptr;
        ClockTimerId timer = 0;
        bool given = false;
        void finish(bool answered)
        {
            if (std::exchange(given, true))
                return;
            if (timer)
                clock->cancel(std::exchange(timer, 0));
            give(answered);
            give = {};
        }
    };
    struct State {
        QObject* receiver = nullptr;
        Clock* clock = nullptr;
        std::chrono::milliseconds deadline{};
        bool running = false;
        bool gone = false;
        std::shared_ptr<Job> waiting;
        void startWaiting()
        {
            if (auto next = std::exchange(waiting, {}))
                next->start();
        }
    };
    std::shared_ptr<State> m_state;
};

}

