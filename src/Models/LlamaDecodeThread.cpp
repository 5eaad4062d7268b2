#include "Models/LlamaDecodeThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <llama.h>
#include <mutex>
#include <thread>

namespace {

struct Job {
    llama_context* context = nullptr;
    const llama_batch* batch = nullptr;
    int32_t result = 0;
    bool done = false;
};

class Worker {
public:
    Worker()
    {
        // Lives as long as the process (never joined): a decode may still be asked for while
        // static objects are destroyed at exit.
        std::thread([this] { loop(); }).detach();
    }

    int32_t run(llama_context* context, const llama_batch& batch)
    {
        if (std::this_thread::get_id() == m_id.load())
            return llama_decode(context, batch);
        Job job{context, &batch};
        std::unique_lock lock(m_lock);
        m_jobs.push_back(&job);
        m_wake.notify_one();
        m_finished.wait(lock, [&] { return job.done; });
        return job.result;
    }

private:
    void loop()
    {
        m_id.store(std::this_thread::get_id());
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_jobs.empty(); });
            Job* job = m_jobs.front();
            m_jobs.pop_front();
            lock.unlock();
            const int32_t result = llama_decode(job->context, *job->batch);
            lock.lock();
            job->result = result;
            job->done = true;
            m_finished.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::deque<Job*> m_jobs;
    std::atomic<std::thread::id> m_id{};
};

Worker& worker()
{
    static Worker* w = new Worker; // never destroyed: see Worker()
    return *w;
}

} // namespace

int32_t LlamaDecodeThread::decode(llama_context* context, const llama_batch& batch)
{
    return worker().run(context, batch);
}
