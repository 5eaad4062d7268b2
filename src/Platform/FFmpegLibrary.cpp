#include "Platform/FFmpegLibrary.h"

#include "Platform/LazyLibrary.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace FFmpeg {
namespace {
struct Loaded {
    std::mutex lock;
    std::atomic<bool> ready{false};
    Api api;
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

/// Opens the four libraries and resolves the functions; why not when it cannot.
QString open(Api* out)
{
    // The major versions of the headers we were built with name the libraries to open.
    struct Library {
        const char* soname;
        void* handle = nullptr;
    };
    Library util{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
    Library codec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
    Library format{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
    Library resample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
    for (Library* lib : {&util, &codec, &format, &resample}) {
        QString problem;
        lib->handle = LazyLibrary::open(lib->soname, RTLD_NOW | RTLD_LOCAL, &problem);
        if (!lib->handle)
            return problem;
    }
    Api api;
#define QUORVEL_FFMPEG_RESOLVE(lib, name)                                                                       \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib.handle, #name));                                  \
    if (!api.name)                                                                                              \
        return QStringLiteral("%1 lacks %2. Reinstall it with: sudo apt install --reinstall %3")                \
            .arg(QLatin1String(lib.soname), QLatin1String(#name), LazyLibrary::packageOf(lib.soname));
    QUORVEL_FFMPEG_FUNCTIONS(QUORVEL_FFMPEG_RESOLVE)
#undef QUORVEL_FFMPEG_RESOLVE
    *out = api; // the libraries stay open for the life of the process
    return {};
}
}

QString load()
{
    Loaded& state = loaded();
    if (state.ready.load(std::memory_order_acquire))
        return {};
    std::lock_guard lock(state.lock);
    if (state.ready.load(std::memory_order_relaxed))
        return {};
    // A failure is not kept: the next media file tries again, and finds libraries installed since.
    const QString problem = open(&state.api);
    if (problem.isEmpty())
        state.ready.store(true, std::memory_order_release);
    return problem;
}

const Api& api() { return loaded().api; }

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    api().av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}
}
