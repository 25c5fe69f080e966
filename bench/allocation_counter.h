// SPDX-License-Identifier: MIT
// Counts the heap allocations of the whole process. Only ondrix-bench-allocations links it:
// it replaces malloc and its relatives with forwarding wrappers, so that net-snmp's mallocs
// and every operator new (which ends in malloc) are counted alike, and no timing carries it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ondrix::bench {

struct AllocationCount {
  uint64_t calls = 0;  // malloc, calloc, realloc and the aligned forms
  uint64_t bytes = 0;  // bytes asked for by those calls
};

// The counts since the process started; a benchmark takes the difference around its loop.
AllocationCount AllocationsSoFar();

}  // namespace ondrix::bench
