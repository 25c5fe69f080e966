// SPDX-License-Identifier: MIT
// The counting allocator: glibc's own entry points under their __libc_ names, wrapped.
// An executable that defines malloc is searched first by the dynamic linker, so the
// shared libraries it loads (net-snmp, libstdc++) call these too.
#include "allocation_counter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// The counting program runs on one thread. Plain counters keep the wrappers cheap.
uint64_t allocationCalls = 0;
uint64_t allocationBytes = 0;

inline void Count(size_t size) {
  ++allocationCalls;
  allocationBytes += size;
}

}  // namespace

namespace ondrix::bench {

AllocationCount AllocationsSoFar() { return {allocationCalls, allocationBytes}; }

}  // namespace ondrix::bench

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  Count(size);
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  Count(count * size);
  return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
  Count(size);
  return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void free(void* pointer) { __libc_free(pointer); }

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  Count(size);
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  Count(size);
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Count(size);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}

}  // extern "C"
