#pragma once
// The process's own resident memory from /proc/self/status, and its peak started again, for
// tests that check a piece of work's memory above what the process held before it.

#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

#include <QtGlobal>

namespace PeakMemory {

/// A field of /proc/self/status in bytes (VmRSS, VmHWM).
inline qint64 statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field) + 1)) * 1024;
    return 0;
}

/// Frees what the allocator keeps, starts the peak again from what is held now, and returns
/// that (VmRSS); `statusBytes("VmHWM:")` minus it is then the work's peak.
inline qint64 restart()
{
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    return statusBytes("VmRSS:");
}

}
