#pragma once
// The clock as a header needs it when it only holds a reference, a pointer or timer ids: the
// class declared, its timer id type and the shared clock for a default argument. The code that
// calls the clock includes Platform/Clock.h, so a change there rebuilds only that code.

#include <QtGlobal>

class Clock;

/// The id of a clock timer (`Clock::TimerId`).
using ClockTimerId = quint64;

/// `Clock::shared()`, where the class is only declared (a default argument).
Clock& sharedClock();
