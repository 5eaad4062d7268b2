#pragma once
// Where a process's busy threads spent a span of time, from the kernel's own counts
// (/proc/self/task/*/schedstat and /proc/stat): on a core, waiting in a run queue while another
// task held the core, and the rest of the span (the thread asleep, or its core taken by
// interrupts or by the host), with the cores the threads were last on and the interrupt time of
// the process's cores over the span. A thread counts as busy when it ran at least half the
// span (a compute team's threads; an idle main thread would hide their figures).
//
// Plain C++ and POSIX, header only: the bare reference programs use it as well as ours, so both
// sides of a comparison are looked at the same way.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ThreadSched {

struct Sample {
    int64_t wallNs = 0;
    std::map<int, std::pair<uint64_t, uint64_t>> threads; ///< thread id: ns on a core, ns waiting for one
    std::map<int, int> lastCpu;                           ///< thread id: the core it was last on
    std::map<int, uint64_t> interruptTicks;               ///< allowed core: irq + softirq + steal ticks
};

struct Span {
    int busyThreads = 0;
    double wallMs = 0;
    double runMs = 0;  ///< summed over the busy threads
    double waitMs = 0; ///< in a run queue, summed over the busy threads
    double restMs = 0; ///< busy threads x span - run - wait: asleep, or the core taken away
    double interruptMs = 0; ///< irq, softirq and steal time of the cores the busy threads ended on
    std::string cpus;  ///< those cores, e.g. "0,1,2,3"
};

inline bool readFile(const std::string& path, char* buf, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return false;
    const size_t n = std::fread(buf, 1, size - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    return n > 0;
}

inline Sample take()
{
    Sample s;
    s.wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            const int tid = std::atoi(e->d_name);
            if (tid <= 0)
                continue;
            char buf[1024];
            const std::string base = std::string("/proc/self/task/") + e->d_name;
            unsigned long long run = 0, wait = 0;
            if (readFile(base + "/schedstat", buf, sizeof buf) && std::sscanf(buf, "%llu %llu", &run, &wait) == 2)
                s.threads[tid] = {run, wait};
            // The field after the command's closing parenthesis is the 3rd; the last core is the 39th.
            if (readFile(base + "/stat", buf, sizeof buf)) {
                if (const char* p = std::strrchr(buf, ')')) {
                    int field = 2;
                    for (const char* q = p + 1; *q; ++q) {
                        if (*q == ' ' && ++field == 39) {
                            s.lastCpu[tid] = std::atoi(q + 1);
                            break;
                        }
                    }
                }
            }
        }
        closedir(dir);
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    if (FILE* f = std::fopen("/proc/stat", "re")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            int cpu = -1;
            unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
            if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle, &iowait, &irq,
                            &softirq, &steal) == 9 &&
                cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed))
                s.interruptTicks[cpu] = irq + softirq + steal;
        }
        std::fclose(f);
    }
    return s;
}

inline Span between(const Sample& a, const Sample& b)
{
    Span span;
    const double wallNs = double(b.wallNs - a.wallNs);
    span.wallMs = wallNs / 1e6;
    std::vector<int> cores;
    for (const auto& [tid, end] : b.threads) {
        const auto begin = a.threads.find(tid);
        const uint64_t run0 = begin == a.threads.end() ? 0 : begin->second.first;
        const uint64_t wait0 = begin == a.threads.end() ? 0 : begin->second.second;
        const double run = double(end.first - run0), wait = double(end.second - wait0);
        if (run < wallNs / 2)
            continue;
        ++span.busyThreads;
        span.runMs += run / 1e6;
        span.waitMs += wait / 1e6;
        span.restMs += (wallNs - run - wait) / 1e6;
        if (const auto cpu = b.lastCpu.find(tid); cpu != b.lastCpu.end())
            cores.push_back(cpu->second);
    }
    std::sort(cores.begin(), cores.end());
    cores.erase(std::unique(cores.begin(), cores.end()), cores.end());
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (int cpu : cores) {
        if (!span.cpus.empty())
            span.cpus += ',';
        span.cpus += std::to_string(cpu);
        const auto t0 = a.interruptTicks.find(cpu), t1 = b.interruptTicks.find(cpu);
        if (t0 != a.interruptTicks.end() && t1 != b.interruptTicks.end())
            span.interruptMs += double(t1->second - t0->second) * msPerTick;
    }
    return span;
}

} // namespace ThreadSched
