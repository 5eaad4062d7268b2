#include "Platform/FFmpegLibrary.h"

#include <dlfcn.h>

namespace FFmpeg {
namespace {
struct Loaded {
    Api api;
    QString error;
};

const Loaded& loaded()
{
    static const Loaded once = [] {
        Loaded out;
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
            lib->handle = dlopen(lib->soname, RTLD_NOW | RTLD_LOCAL);
            if (!lib->handle) {
                out.error = QStringLiteral("FFmpeg's libraries could not be loaded: ") + QString::fromLocal8Bit(dlerror());
                return out;
            }
        }
        Api api;
#define QUORVEL_FFMPEG_RESOLVE(lib, name)                                                               \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib.handle, #name));                          \
    if (!api.name) {                                                                                    \
        out.error = QStringLiteral("FFmpeg's libraries lack %1").arg(QLatin1String(#name));             \
        return out;                                                                                     \
    }
        QUORVEL_FFMPEG_FUNCTIONS(QUORVEL_FFMPEG_RESOLVE)
#undef QUORVEL_FFMPEG_RESOLVE
        out.api = api; // the libraries stay open for the life of the process
        return out;
    }();
    return once;
}
}

QString load() { return loaded().error; }

const Api& api() { return loaded().api; }

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    api().av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}
}
