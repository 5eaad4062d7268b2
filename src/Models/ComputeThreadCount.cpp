#include "Models/ComputeThreadCount.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <unistd.h>

ComputeThreadCount::ComputeThreadCount(int maxThreads, int cores)
    : m_max(std::max(1, maxThreads))
    , m_cores(std::max(1, cores))
    , m_current(m_max)
{
}

int ComputeThreadCount::countFor(double freeCores) const
{
    return std::clamp(int(std::lround(freeCores)), 1, m_max);
}

double ComputeThreadCount::othersCores(const Sample& from, const Sample& to)
{
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    if (seconds <= 0)
        return 0;
    const double others = (to.busySeconds - from.busySeconds) - (to.ownSeconds - from.ownSeconds);
    return std::max(0.0, others / seconds);
}

std::optional<ComputeThreadCount::Sample> ComputeThreadCount::sampleNow()
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof(mine), &mine) != 0)
        return std::nullopt;
    FILE* stat = std::fopen("/proc/stat", "re");
    if (!stat)
        return std::nullopt;
    static const double tick = double(std::max(1L, sysconf(_SC_CLK_TCK)));
    Sample s;
    s.at = Clock::now();
    char line[512];
    unsigned long long busyTicks = 0;
    while (std::fgets(line, sizeof line, stat)) {
        if (std::strncmp(line, "cpu", 3) != 0)
            break; // the per-core lines come first
        int core = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &core, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal)
                < 9
            || core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &mine))
            continue;
        // steal: time the hypervisor gave the core to someone else, as lost to us as any other's
        busyTicks += user + nice + system + irq + softirq + steal;
    }
    std::fclose(stat);
    s.busySeconds = double(busyTicks) / tick;
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    s.ownSeconds = double(own.tv_sec) + double(own.tv_nsec) / 1e9;
    return s;
}

int ComputeThreadCount::atStart()
{
    // The count the last run ended with: between runs the cores' other users (the app being
    // typed into, say) are not what a run meets, so only runs are measured.
    m_mark = sampleNow();
    return m_current;
}

std::optional<int> ComputeThreadCount::measureRun(std::chrono::milliseconds least)
{
    if (!m_mark || Clock::now() - m_mark->at < least)
        return std::nullopt;
    const std::optional<Sample> now = sampleNow();
    if (!now)
        return std::nullopt;
    const int count = countFor(double(m_cores) - othersCores(*m_mark, *now));
    m_mark = now;
    if (count == m_current)
        return std::nullopt;
    m_current = count;
    return count;
}

std::optional<int> ComputeThreadCount::duringRun()
{
    return measureRun(window);
}

void ComputeThreadCount::atEnd()
{
    measureRun(shortestRun); // a short run still tells the next one
    m_mark.reset();
}
