#pragma once
// One registry for every shared service instance. `T::shared()` asks it for the instance,
// creating it on first use; tests reset it before every test so no instance keeps an earlier
// test's folder or settings, and may install a replacement (a fake clock, say).

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

class SharedRegistry {
public:
    template <class T>
    static T& get(const std::function<std::unique_ptr<T>()>& factory = [] { return std::make_unique<T>(); })
    {
        std::lock_guard lock(mutex());
        if (void* existing = find(typeid(T)))
            return *static_cast<T*>(existing);
        // Creation happens outside the map so a constructor may itself use other shared instances.
        std::unique_ptr<T> made = factory();
        T* raw = made.get();
        add(typeid(T), raw, [p = made.release()] { delete p; });
        return *raw;
    }

    /// Puts `instance` in place of T's shared instance (the previous one is destroyed).
    template <class T>
    static T& install(std::unique_ptr<T> instance)
    {
        std::lock_guard lock(mutex());
        remove(typeid(T));
        T* raw = instance.get();
        add(typeid(T), raw, [p = instance.release()] { delete p; });
        return *raw;
    }

    /// Destroys every shared instance, newest first.
    static void reset();

private:
    static std::recursive_mutex& mutex();
    static void* find(std::type_index type);
    static void add(std::type_index type, void* instance, std::function<void()> destroy);
    static void remove(std::type_index type);
};
