#include "Platform/X11ConnectionRun.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

X11ConnectionRun::Start X11ConnectionRun::start(const std::shared_ptr<X11ConnectionRun>& run, const QByteArray& displayName,
                                                std::function<void(const QString&)> failedLate, std::shared_future<void> before)
{
    run->m_failedLate = std::move(failedLate);
    std::thread([run, displayName, before = std::move(before)] {
        if (before.valid())
            before.wait();
        run->finishOpening(run->open(displayName));
    }).detach();
    std::unique_lock lock(run->startMutex);
    if (!run->m_opened.wait_for(lock, startWait, [&] { return run->phase != Phase::opening; })) {
        run->m_late = true;
        return Start::late;
    }
    return run->phase == Phase::running ? Start::running : Start::failed;
}

void X11ConnectionRun::finishOpening(const QString& why)
{
    std::unique_lock lock(startMutex);
    phase = why.isEmpty() ? Phase::running : Phase::failed;
    m_problem = why;
    openingEnded();
    const bool tell = m_late && phase == Phase::failed;
    m_opened.notify_all();
    lock.unlock();
    if (!tell || !m_failedLate)
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [failedLate = std::move(m_failedLate), why] { failedLate(why); },
                              Qt::QueuedConnection);
}

void X11ConnectionRun::stop(std::shared_ptr<X11ConnectionRun> run, std::function<void()> then)
{
    std::thread([run = std::move(run), then = std::move(then)] {
        bool opened = false;
        {
            std::unique_lock lock(run->startMutex);
            run->m_opened.wait(lock, [&] { return run->phase != Phase::opening; });
            run->closing();
            opened = run->phase == Phase::running;
        }
        if (opened)
            run->close();
        if (then)
            then();
    }).detach();
}

QString X11ConnectionRun::problem() const
{
    std::lock_guard lock(startMutex);
    return m_problem;
}
