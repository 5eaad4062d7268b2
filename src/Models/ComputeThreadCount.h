#pragma once
// How many compute threads a generation should use on the cores this process may run on. ggml's
// workers spin at every barrier of a graph: with more of them than free cores, each barrier waits
// for a thread the scheduler has put aside, and a generation on busy cores crawls (a 0.5B model
// at 4 threads on 4 cores that a build keeps busy drew about 1 token a second, at 1 or 2
// threads about 20). So the count follows what other programs leave free of our cores: their
// time on the cores (the kernel's per-core counters less this process's own CPU time), measured
// while a generation runs: every `window`, and over the whole of a shorter one; the next
// generation starts with the count the last one ended with.

#include <chrono>
#include <optional>
#include <vector>

class ComputeThreadCount {
public:
    using Clock = std::chrono::steady_clock;
    /// What the kernel counts on our cores at one moment.
    struct Sample {
        Clock::time_point at;
        double busySeconds = 0; // every core of ours, all but idle and iowait
        double ownSeconds = 0;  // this process's CPU time
    };

    /// At most `maxThreads` (the idle machine's count) on `cores` cores.
    ComputeThreadCount(int maxThreads, int cores);

    /// The count a generation starts with.
    int atStart();
    /// Between decodes: a new count once a window has passed and the free cores changed.
    std::optional<int> duringRun();
    /// A generation ended: its last stretch counts for the next one.
    void atEnd();

    /// Threads for `freeCores` free cores (fractions round to the nearest), 1..maxThreads.
    int countFor(double freeCores) const;
    /// Cores the others used between two samples (their busy time less ours, per second).
    static double othersCores(const Sample& from, const Sample& to);
    /// Now, on the cores of this process's affinity mask (none when /proc/stat is unreadable).
    static std::optional<Sample> sampleNow();

    static constexpr std::chrono::milliseconds window{100};
    static constexpr std::chrono::milliseconds shortestRun{20};

private:
    std::optional<int> measureRun(std::chrono::milliseconds least);

    int m_max;
    int m_cores;
    int m_current;
    std::optional<Sample> m_mark;
};
