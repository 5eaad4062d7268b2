#pragma once
// Memory figures of the machine and of this process, as the model caches log and check them.

#include <QString>
#include <cstdint>
#include <optional>

namespace ProcessMemory {

/// The machine's physical memory in bytes (0 when unknown).
int64_t physicalMemoryBytes();
/// Physical memory in whole gigabytes (bytes / 2^30, truncated).
int64_t physicalGigabytes(int64_t bytes);
/// The app's resident memory in whole MiB from /proc/self/status (VmRSS), -1 when unreadable.
int64_t appMemoryMB();
/// The same figure read from a status file in /proc/<pid>/status form (for tests).
int64_t appMemoryMBFrom(const QString& statusFile);

/// Memory pressure as the kernel's pressure-stall information reports it.
enum class Pressure { none, warning, critical };
/// Reads a /proc/pressure/memory style file; empty when it cannot be read.
/// warning: "some" stalls over 10 % of the last 10 s; critical: "full" stalls over 10 % or
/// "some" over 40 %.
std::optional<Pressure> readPressure(const QString& file = QStringLiteral("/proc/pressure/memory"));

}
