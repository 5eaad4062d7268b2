#include "Platform/LazyLibrary.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {
/// Each library of the system that is loaded at run time, with the package that ships it:
/// written at configure time from the build machine's packages (cmake/LazyLibrary.cmake).
struct Provider {
    const char* soname;
    const char* package;
};
constexpr Provider kProviders[] = {
#include "LazyLibraryPackages.inc"
    {nullptr, nullptr},
};

std::mutex& loading()
{
    static std::mutex m;
    return m;
}

/// The file QUORVEL_LAZY_LIBRARY_PATH names for `soname`; empty when it names none.
QByteArray overriddenFile(const char* soname)
{
    const QByteArray list = qgetenv("QUORVEL_LAZY_LIBRARY_PATH");
    for (const QByteArray& entry : list.split(',')) {
        const qsizetype at = entry.indexOf('=');
        if (at > 0 && entry.left(at) == soname)
            return entry.mid(at + 1);
    }
    return {};
}

QString problemText(const char* soname, const QString& loaderError, bool notFound)
{
    const QString name = QString::fromLatin1(soname);
    const QString package = LazyLibrary::packageOf(soname);
    if (package.isEmpty()) {
        // One of the app's own libraries: the installation is damaged.
        return QStringLiteral("%1 is missing from Quorvel's installation (%2). Reinstall Quorvel with: sudo apt install --reinstall quorvel")
            .arg(name, loaderError);
    }
    if (notFound)
        return QStringLiteral("%1 is not installed. Install it with: sudo apt install %2").arg(name, package);
    return QStringLiteral("%1 could not be loaded (%2). Reinstall it with: sudo apt install --reinstall %3").arg(name, loaderError, package);
}
}

namespace LazyLibrary {
void* open(const char* soname, int flags, QString* problem)
{
    std::lock_guard lock(loading());
    const QByteArray file = overriddenFile(soname);
    void* handle = nullptr;
    if (file.isEmpty()) {
        // By the program's library path: the caller of dlopen is this program, so its RPATH
        // applies. glibc keeps no failed load, so a library installed since is found now.
        handle = dlopen(soname, flags | RTLD_NOLOAD);
        if (!handle)
            handle = dlopen(soname, flags);
    } else {
        handle = dlopen(file.constData(), flags);
    }
    if (!handle && problem) {
        const char* error = dlerror();
        const QString text = error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
        *problem = problemText(soname, text, error && std::strstr(error, std::strerror(ENOENT)));
    }
    return handle;
}

std::expected<void, QString> load(const char* soname)
{
    QString problem;
    if (!open(soname, RTLD_NOW | RTLD_GLOBAL, &problem))
        return std::unexpected(problem);
    return {};
}

std::expected<void, QString> loadAll(std::initializer_list<const char*> sonames)
{
    for (const char* soname : sonames) {
        if (auto loaded = load(soname); !loaded)
            return loaded;
    }
    return {};
}

bool isLoaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only the reference NOLOAD took
    return handle != nullptr;
}

QString packageOf(const char* soname)
{
    for (const Provider* p = kProviders; p->soname; ++p) {
        if (std::strcmp(p->soname, soname) == 0)
            return QString::fromLatin1(p->package);
    }
    return {};
}
}

extern "C" void* quorvel_lazy_resolve(QuorvelLazyLibrary* library, unsigned long index)
{
    QString problem;
    void* handle = LazyLibrary::open(library->soname, RTLD_NOW | RTLD_GLOBAL, &problem);
    void* function = handle ? dlsym(handle, library->names[index]) : nullptr;
    if (!function) {
        // Only a feature that did not ask `LazyLibrary::load` first gets here, and there is no
        // way back into its caller without the function.
        std::fprintf(stderr, "Quorvel: %s\n", handle ? qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(library->soname), QLatin1String(library->names[index])))
                                                      : qPrintable(problem));
        std::abort();
    }
    __atomic_store_n(&library->targets[index], function, __ATOMIC_RELEASE);
    return function;
}
