// SPDX-License-Identifier: MIT
#include "counting_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool counting = false;
long allocations = 0;
long releases = 0;
std::size_t failingSize = 0;

void* Allocate(std::size_t size) {
  if (failingSize != 0 && size == failingSize) return nullptr;
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Over-aligned blocks from plain malloc, the block's start kept just below the aligned
// address, so that no aligned_alloc is needed (msvcrt has none).
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const std::size_t align = static_cast<std::size_t>(alignment);
  void* raw = std::malloc(size + align + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const std::uintptr_t aligned = (start + align - 1) & ~(std::uintptr_t{align} - 1);
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(raw));
  return reinterpret_cast<void*>(aligned);
}

void ReleaseAligned(void* p) {
  if (p == nullptr) return;
  if (counting) ++releases;
  void* raw = nullptr;
  std::memcpy(&raw, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - sizeof(void*)),
              sizeof(raw));
  std::free(raw);
}

void Release(void* p) {
  if (p == nullptr) return;
  if (counting) ++releases;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ReleaseAligned(p); }

namespace ondrix::test {

AllocationWindow::AllocationWindow() {
  allocations = 0;
  releases = 0;
  counting = true;
}

AllocationWindow::~AllocationWindow() { counting = false; }

AllocationCounts AllocationWindow::Counts() const { return {allocations, releases}; }

void FailAllocationsOfSize(std::size_t size) { failingSize = size; }

}  // namespace ondrix::test
