#pragma once
// Items handed to one thread from others, in batches: the first batch since the receiver last
// took wakes it once, and the receiver then takes all that has come meanwhile.

#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

template <class T>
class Mailbox {
public:
    /// Any thread. True when the receiver must be woken (nothing was waiting for it).
    bool put(std::vector<T> items)
    {
        std::lock_guard lock(m_lock);
        if (m_items.empty())
            m_items.swap(items);
        else
            std::move(items.begin(), items.end(), std::back_inserter(m_items));
        return !std::exchange(m_woken, true);
    }
    /// The receiver's thread: everything put since the last take.
    std::vector<T> take()
    {
        std::lock_guard lock(m_lock);
        m_woken = false;
        return std::exchange(m_items, {});
    }

private:
    std::mutex m_lock;
    std::vector<T> m_items;
    bool m_woken = false;
};
