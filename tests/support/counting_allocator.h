// SPDX-License-Identifier: MIT
// A replacement of the global operator new and delete that counts, inside a window, what
// the code under test allocates and releases, and can make allocations of one size fail.
// Only allocation tests link counting_allocator.cpp, each as a binary of its own, so that
// no other test runs on it.
#pragma once

#include <cstddef>

namespace ondrix::test {

struct AllocationCounts {
  long allocations = 0;
  long releases = 0;
};

// Counts from construction to destruction.
class AllocationWindow {
 public:
  AllocationWindow();
  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;
  ~AllocationWindow();
  // What was counted so far.
  AllocationCounts Counts() const;
};

// While not 0, every allocation of exactly this many bytes fails (bad_alloc, or null for
// the nothrow forms).
void FailAllocationsOfSize(std::size_t size);

}  // namespace ondrix::test
