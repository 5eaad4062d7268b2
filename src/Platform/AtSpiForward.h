#pragma once
// What a libatspi read does when it is asked off the accessibility thread: it is sent to that
// thread and waited for (at most `forwardDeadline`), so every libatspi call runs there whoever
// asks. Used at the top of each read of the AT-SPI stand-ins; a caller that asks many reads at
// once sends one job of its own instead (Platform/AtSpiThread).

#include <QDeadlineTimer>
#include <chrono>

#include "Platform/AtSpiThread.h"

namespace AtSpiForward {
inline constexpr std::chrono::milliseconds forwardDeadline{2000};
}

/// In a const member function of a value type: off the thread, answers `call` as a copy of
/// `*this` (named `e`) gives it there, or `fallback` when the deadline passed.
#define ATSPI_ON_THREAD(Type, fallback, ...)                                                                          \
    do {                                                                                                            \
        if (!AtSpiThread::isCurrent())                                                                              \
            return AtSpiThread::callFromAnyThread<Type>([=, e = *this]() -> Type { return __VA_ARGS__; },           \
                                                        QDeadlineTimer(AtSpiForward::forwardDeadline), __func__)    \
                .value_or(fallback);                                                                                \
    } while (0)

/// The same for `into = call`, without returning.
#define ATSPI_ON_THREAD_INTO(into, Type, fallback, ...)                                                               \
    (into) = AtSpiThread::callFromAnyThread<Type>([=, e = *this]() -> Type { return __VA_ARGS__; },                  \
                                                  QDeadlineTimer(AtSpiForward::forwardDeadline), __func__)          \
                 .value_or(fallback)

/// In a free function: off the thread, answers `call` as it gives it there.
#define ATSPI_CALL_ON_THREAD(Type, fallback, ...)                                                                     \
    do {                                                                                                            \
        if (!AtSpiThread::isCurrent())                                                                              \
            return AtSpiThread::callFromAnyThread<Type>([=]() -> Type { return __VA_ARGS__; },                      \
                                                        QDeadlineTimer(AtSpiForward::forwardDeadline), __func__)    \
                .value_or(fallback);                                                                                \
    } while (0)
