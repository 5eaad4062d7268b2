#pragma once
// Runs recognition work on the thread pool and hands the result back to the main thread,
// unless the owner is gone by then.

#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace SpeechWork {

template <class R, class Work, class Done>
void run(QObject* owner, Work work, Done done)
{
    QPointer<QObject> guard(owner);
    WorkPool::instance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, result, done = std::move(done)]() mutable {
            if (guard)
                done(std::move(*result));
        }, Qt::QueuedConnection);
    });
}

/// Runs `fn` on the main thread (queued), if `owner` still exists then.
template <class Fn>
void post(QObject* owner, Fn fn)
{
    QPointer<QObject> guard(owner);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, fn = std::move(fn)]() mutable {
        if (guard)
            fn();
    }, Qt::QueuedConnection);
}

}
