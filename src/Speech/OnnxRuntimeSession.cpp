#include "Speech/OnnxRuntimeSession.h"

#include "Platform/LazyLibrary.h"

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_onnxruntime);

#include <cstdlib>
#include <mutex>

namespace OnnxRuntimeSession {

void preventUsageFiles()
{
    // ONNX Runtime reads this when an environment is made; nothing else turns the file off
    // (DisableTelemetryEvents comes after the environment, which has made the file by then).
    // Not replaced when already set, so a call after the first changes nothing.
    ::setenv("ORT_DISABLE_TELEMETRY", "1", 0);
}

bool init()
{
    // Until the library is there, each session tries again.
    if (!LazyLibrary::load(QUORVEL_LAZY_SONAME(quorvel_lazy_onnxruntime)))
        return false;
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        if (const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION)) {
            Ort::InitApi(api);
            ok = true;
        }
    });
    return ok;
}

Ort::Env& env()
{
    static Ort::Env e = [] {
        preventUsageFiles();
        return Ort::Env(ORT_LOGGING_LEVEL_ERROR, "quorvel");
    }();
    return e;
}
}
