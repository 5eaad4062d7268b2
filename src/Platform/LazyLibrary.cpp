#include "Platform/LazyLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {
std::mutex& loading()
{
    static std::mutex m;
    return m;
}

/// The library's handle, loaded once (by the program's library path: the caller of dlopen is this
/// program, so its RPATH applies); null with the loader's error in `error`.
void* open(const char* soname, QString* error)
{
    std::lock_guard lock(loading());
    void* handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!handle && error)
        *error = QString::fromLocal8Bit(dlerror());
    return handle;
}
}

namespace LazyLibrary {
std::expected<void, QString> load(const char* soname)
{
    QString error;
    if (!open(soname, &error))
        return std::unexpected(QStringLiteral("%1 could not be loaded: %2").arg(QString::fromLatin1(soname), error));
    return {};
}

bool isLoaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only the reference NOLOAD took
    return handle != nullptr;
}
}

extern "C" void* quorvel_lazy_resolve(QuorvelLazyLibrary* library, unsigned long index)
{
    QString error;
    void* handle = open(library->soname, &error);
    void* function = handle ? dlsym(handle, library->names[index]) : nullptr;
    if (!function) {
        // No way back into the caller without the function: say which library is missing.
        std::fprintf(stderr, "Quorvel: %s\n", handle ? qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(library->soname), QLatin1String(library->names[index])))
                                                      : qPrintable(QStringLiteral("%1 could not be loaded: %2").arg(QLatin1String(library->soname), error)));
        std::abort();
    }
    __atomic_store_n(&library->targets[index], function, __ATOMIC_RELEASE);
    return function;
}
