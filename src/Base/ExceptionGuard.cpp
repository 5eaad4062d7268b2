#include "Base/ExceptionGuard.h"

#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {
QString demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && text ? text : name);
    std::free(text);
    return out;
}
}

bool ExceptionGuard::run(const std::function<void()>& block, Error* error)
{
    try {
        block();
        return true;
    } catch (const std::exception& e) {
        if (error) {
            const QString name = demangled(typeid(e).name());
            const QString reason = QString::fromUtf8(e.what());
            *error = Error{};
            error->exceptionName = name;
            // Standard exceptions without a message report their type name from what().
            error->localizedDescription = (reason.isEmpty() || reason == QString::fromUtf8(typeid(e).name())) ? name : reason;
        }
        return false;
    }
}
