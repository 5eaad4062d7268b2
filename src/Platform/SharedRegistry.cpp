#include "Platform/SharedRegistry.h"

namespace {
struct Entry {
    std::type_index type;
    void* instance;
    std::function<void()> destroy;
};
std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}
}

std::recursive_mutex& SharedRegistry::mutex()
{
    static std::recursive_mutex m;
    return m;
}

void* SharedRegistry::find(std::type_index type)
{
    for (auto& e : entries())
        if (e.type == type)
            return e.instance;
    return nullptr;
}

void SharedRegistry::add(std::type_index type, void* instance, std::function<void()> destroy)
{
    entries().push_back({type, instance, std::move(destroy)});
}

void SharedRegistry::remove(std::type_index type)
{
    auto& list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->type == type) {
            auto destroy = std::move(it->destroy);
            list.erase(it);
            destroy();
            return;
        }
    }
}

void SharedRegistry::reset()
{
    // Each instance is taken out under the lock and destroyed without it: a destructor may wait
    // for a thread of its own (a store's writer) that asks for another shared instance (the
    // log) meanwhile, and would wait for this lock for ever. One made again during the reset is
    // destroyed by it too.
    for (;;) {
        std::function<void()> destroy;
        {
            std::lock_guard lock(mutex());
            auto& list = entries();
            if (list.empty())
                return;
            destroy = std::move(list.back().destroy);
            list.pop_back();
        }
        destroy();
    }
}
