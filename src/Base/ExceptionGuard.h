#pragma once
// Runs a block of code that may throw (third-party and platform calls that report programming
// errors by throwing) and turns a caught exception into an error value the caller can report.

#include <QString>
#include <functional>

class ExceptionGuard {
public:
    struct Error {
        QString domain = QStringLiteral("ExceptionGuard");
        int code = 1;
        QString localizedDescription; ///< the exception's reason, or its name when it has none
        QString exceptionName;        ///< the user-info entry "ExceptionName"
    };

    /// Runs `block` once on the caller's thread. True when it returned normally (the
    /// out-parameter is left untouched); false when it threw, with `error` filled if given.
    /// Any std::exception (and anything derived from it) is caught; other thrown objects
    /// propagate unchanged. What the block changed before it threw stays changed.
    static bool run(const std::function<void()>& block, Error* error = nullptr);
};
