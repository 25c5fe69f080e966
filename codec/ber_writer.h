// SPDX-License-Identifier: MIT
// A bounded writer into a caller's fixed buffer. Every write goes through it, and only
// Reserve checks room; after one failure every later write fails too, so a chain of
// writes is checked once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ondrix {

class BerWriter {
 public:
  BerWriter(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

  size_t Length() const { return written_; }
  bool Failed() const { return failed_; }

  [[nodiscard]] bool WriteByte(uint8_t value) {
    uint8_t* p = Reserve(1);
    if (p == nullptr) return false;
    *p = value;
    return true;
  }
  [[nodiscard]] bool WriteBytes(const uint8_t* bytes, size_t count) {
    uint8_t* p = Reserve(count);
    if (p == nullptr) return false;
    if (count > 0) std::memcpy(p, bytes, count);
    return true;
  }
  // Room for exactly n bytes, which the caller then fills; null when they do not fit.
  [[nodiscard]] uint8_t* Reserve(size_t n) {
    if (failed_ || n > capacity_ - written_) {
      failed_ = true;
      return nullptr;
    }
    uint8_t* p = data_ + written_;
    written_ += n;
    return p;
  }

 private:
  uint8_t* data_;
  size_t capacity_;
  size_t written_ = 0;
  bool failed_ = false;
};

}  // namespace ondrix
