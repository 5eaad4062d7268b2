#pragma once
// Work for the thread pool whose result comes back to the thread of the object that asked:
// `then` runs there with the result, unless that object is gone by then.

#include "Platform/WorkPool.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>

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

}
