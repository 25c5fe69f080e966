// SPDX-License-Identifier: MIT
// Memory that ends at a page that cannot be read, so that a read or write one byte past
// a record placed flush against it faults at once instead of touching whatever lies there.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ondrix::test {

class GuardedMemory {
 public:
  explicit GuardedMemory(size_t usableLen) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    pageLen_ = info.dwPageSize;
#else
    pageLen_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    usableLen_ = (usableLen + pageLen_ - 1) / pageLen_ * pageLen_;
#if defined(_WIN32)
    base_ = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, usableLen_ + pageLen_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    if (base_ != nullptr) VirtualProtect(base_ + usableLen_, pageLen_, PAGE_NOACCESS, &previous);
#else
    void* mapped = mmap(nullptr, usableLen_ + pageLen_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    if (base_ != nullptr) mprotect(base_ + usableLen_, pageLen_, PROT_NONE);
#endif
  }
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;
  ~GuardedMemory() {
    if (base_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, usableLen_ + pageLen_);
#endif
  }

  bool Valid() const { return base_ != nullptr; }

  // The last count objects before the unreadable page; count 0 gives the page itself.
  template <typename T>
  T* Tail(size_t count) {
    return reinterpret_cast<T*>(base_ + usableLen_ - count * sizeof(T));
  }

 private:
  size_t pageLen_ = 0;
  size_t usableLen_ = 0;
  uint8_t* base_ = nullptr;
};

}  // namespace ondrix::test
