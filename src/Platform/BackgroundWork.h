#pragma once
// Work for the thread pool whose result comes back to the thread of the object that asked:
// `then` runs there with the result, unless that object is gone by then. `runWithin` gives the
// work a deadline on a clock: `then` runs once, with the result or with none when the deadline
// came first (the work then runs to its end on the pool, and its result is dropped).

#include "Platform/Clock.h"
#include "Platform/WorkPool.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace BackgroundWork {

template <class Result>
void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> then)
{
    QPointer<QObject> guard(receiver);
    WorkPool::instance()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = std::make_shared<Result>(work());
        QObject* target = guard.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(target, [then = std::move(then), result]() mutable { then(std::move(*result)); }, Qt::QueuedConnection);
    });
}

template <class Result>
void runWithin(QObject* receiver, Clock& clock, std::chrono::milliseconds deadline, std::function<Result()> work,
               std::function<void(std::optional<Result>)> then)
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
    });
}

}

