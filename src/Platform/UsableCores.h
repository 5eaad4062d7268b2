#pragma once

/// The number of cores this process may run on: its CPU affinity, which `taskset`, cgroups and
/// container limits narrow, not the machine's count. At least 1.
int usableCores();
