#include "Speech/OnnxRuntimeSession.h"

#include <mutex>

namespace OnnxRuntimeSession {

bool init()
{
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
    static Ort::Env e(ORT_LOGGING_LEVEL_ERROR, "quorvel");
    return e;
}
}
