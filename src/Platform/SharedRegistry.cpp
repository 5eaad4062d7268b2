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
    std::lock_guard lock(mutex());
    auto& list = entries();
    while (!list.empty()) {
        auto destroy = std::move(list.back().destroy);
        list.pop_back();
        destroy();
    }
}
