#include "Speech/OnnxSupport.h"

#include <mutex>

#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>

bool OnnxSupport::ensureInitialized()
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
