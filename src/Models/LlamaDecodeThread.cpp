#include "Models/LlamaDecodeThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <llama.h>
#include <mutex>
#include "Platform/UsableCores.h"
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A thread asleep on a condition variable runs again a while after it is woken (on this VM
// about 0.15 ms, as its core is brought back), and a generated token has two such hand-offs:
// the caller's decode to this thread and its result back. Where a core is to spare beside the
// decoding team, both sides watch for the other for a short while instead of sleeping: this
// thread for the caller's next decode (which follows a draw of a fraction of a millisecond),
// and the caller for the end of a one-token decode, from a little before it is due (the last
// one's duration tells when).
constexpr auto nextDecodeWatch = std::chrono::microseconds(1000);
constexpr double watchFrom = 0.8; ///< of the last one-token decode's duration
constexpr auto watchLongest = std::chrono::milliseconds(20);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

struct Job {
    llama_context* context = nullptr;
    const llama_batch* batch = nullptr;
    const std::function<bool()>* step = nullptr; ///< steps instead of a decode
    int32_t result = 0;
    std::exception_ptr error{}; ///< what a step threw
    std::atomic<bool> done{false};
};

class Worker {
public:
    Worker()
        : m_cores(LlamaDecodeThread::activeCores())
    {
        // Lives as long as the process (never joined): a decode may still be asked for while
        // static objects are destroyed at exit.
        std::thread([this] { loop(); }).detach();
    }

    int32_t run(llama_context* context, const llama_batch& batch)
    {
        if (std::this_thread::get_id() == m_id.load())
            return llama_decode(context, batch);
        const bool watch = batch.n_tokens == 1 && spareCore(context);
        m_watchNext.store(watch, std::memory_order_relaxed);
        Job job{context, &batch};
        const auto start = SteadyClock::now();
        {
            std::lock_guard lock(m_lock);
            m_jobs.push_back(&job);
            m_queued.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_one();
        std::unique_lock lock(m_lock);
        const auto last = std::chrono::nanoseconds(m_lastOneToken.load(std::memory_order_relaxed));
        if (watch && last.count() > 0 && last < watchLongest) {
            m_finished.wait_until(lock, start + std::chrono::duration_cast<SteadyClock::duration>(last * watchFrom),
                                  [&] { return job.done.load(std::memory_order_relaxed); });
            lock.unlock();
            const auto until = start + 2 * last + std::chrono::milliseconds(1);
            while (!job.done.load(std::memory_order_acquire) && SteadyClock::now() < until)
                relax();
            lock.lock();
        }
        m_finished.wait(lock, [&] { return job.done.load(std::memory_order_relaxed); });
        return job.result;
    }

    void runSteps(const std::function<bool()>& step)
    {
        if (std::this_thread::get_id() == m_id.load()) {
            while (step()) {
            }
            return;
        }
        Job job;
        job.step = &step;
        {
            std::lock_guard lock(m_lock);
            m_jobs.push_back(&job);
            m_queued.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_one();
        std::unique_lock lock(m_lock);
        m_finished.wait(lock, [&] { return job.done.load(std::memory_order_relaxed); });
        if (job.error)
            std::rethrow_exception(job.error);
    }

private:
    /// Whether a core is left over beside the context's team and the waiting caller.
    bool spareCore(llama_context* context) const { return m_cores > llama_n_threads(context) + 1; }

    void loop()
    {
        m_id.store(std::this_thread::get_id());
        for (;;) {
            if (m_watchNext.load(std::memory_order_relaxed)) {
                const auto until = SteadyClock::now() + nextDecodeWatch;
                while (m_queued.load(std::memory_order_acquire) == 0 && SteadyClock::now() < until)
                    relax();
            }
            Job* job = nullptr;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [&] { return !m_jobs.empty(); });
                job = m_jobs.front();
                m_jobs.pop_front();
                m_queued.fetch_sub(1, std::memory_order_relaxed);
            }
            if (job->step) {
                bool more = false;
                try {
                    more = (*job->step)();
                } catch (...) {
                    job->error = std::current_exception();
                }
                if (more) {
                    // Its next step after what the others asked for meanwhile.
                    std::lock_guard lock(m_lock);
                    m_jobs.push_back(job);
                    m_queued.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
            } else {
                const auto start = SteadyClock::now();
                const int32_t result = llama_decode(job->context, *job->batch);
                if (job->batch->n_tokens == 1)
                    m_lastOneToken.store(std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count(),
                                         std::memory_order_relaxed);
                job->result = result;
            }
            {
                // Under the lock, so a caller about to sleep sees it; once it is set the job
                // (on the caller's stack) may be gone.
                std::lock_guard lock(m_lock);
                job->done.store(true, std::memory_order_release);
            }
            m_finished.notify_all();
        }
    }

    const int m_cores;
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::deque<Job*> m_jobs;
    std::atomic<int> m_queued{0};
    std::atomic<bool> m_watchNext{false};
    std::atomic<int64_t> m_lastOneToken{0}; ///< nanoseconds
    std::atomic<std::thread::id> m_id{};
};

Worker& worker()
{
    static Worker* w = new Worker; // never destroyed: see Worker()
    return *w;
}

} // namespace

int LlamaDecodeThread::activeCores()
{
    return usableCores();
}

int32_t LlamaDecodeThread::decode(llama_context* context, const llama_batch& batch)
{
    return worker().run(context, batch);
}

void LlamaDecodeThread::runSteps(const std::function<bool()>& step)
{
    worker().runSteps(step);
}
