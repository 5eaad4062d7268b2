#include "Platform/InjectedKeyMarks.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace InjectedKeyMarks {
namespace {

struct Mark {
    int keycode;
    bool press;
    std::chrono::steady_clock::time_point at;
    unsigned claimedBy = 0;
};

constexpr unsigned kAllObservers = 0b11;

constexpr auto kLifetime = std::chrono::seconds(2);

std::mutex& mutex()
{
    static std::mutex m;
    return m;
}

std::deque<Mark>& marks()
{
    static std::deque<Mark> m;
    return m;
}

void expire(std::chrono::steady_clock::time_point now)
{
    auto& m = marks();
    while (!m.empty() && now - m.front().at > kLifetime)
        m.pop_front();
}

}

void note(int keycode, bool press)
{
    std::lock_guard lock(mutex());
    const auto now = std::chrono::steady_clock::now();
    expire(now);
    marks().push_back({keycode, press, now});
}

bool claim(int keycode, bool press) { return claimAs(Observer::hotkeys, keycode, press); }

bool claimAs(Observer observer, int keycode, bool press)
{
    std::lock_guard lock(mutex());
    expire(std::chrono::steady_clock::now());
    const unsigned bit = 1u << unsigned(observer);
    auto& m = marks();
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it->keycode == keycode && it->press == press && !(it->claimedBy & bit)) {
            it->claimedBy |= bit;
            if (it->claimedBy == kAllObservers)
                m.erase(it);
            return true;
        }
    }
    return false;
}

void clear()
{
    std::lock_guard lock(mutex());
    marks().clear();
}

}
