// SPDX-License-Identifier: MIT
// A bounds-checked view over received bytes. Every read of a datagram goes through it,
// and only Take compares with the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ondrix {

class BerReader {
 public:
  BerReader(const uint8_t* data, size_t byteCount) : data_(data), byteCount_(byteCount) {}

  size_t Remaining() const { return byteCount_ - offset_; }
  size_t Offset() const { return offset_; }

  // The next byte without stepping over it: read by a copy of this view.
  [[nodiscard]] bool PeekByte(uint8_t* out) const {
    BerReader ahead = *this;
    return ahead.ReadByte(out);
  }
  [[nodiscard]] bool ReadByte(uint8_t* out) {
    const uint8_t* p = nullptr;
    if (!Take(1, &p)) return false;
    *out = *p;
    return true;
  }
  // A child view over the next n bytes, which this view then steps over.
  [[nodiscard]] bool ReadChild(size_t n, BerReader* outChild) {
    const uint8_t* p = nullptr;
    if (!Take(n, &p)) return false;
    *outChild = BerReader(p, n);
    return true;
  }
  [[nodiscard]] bool Skip(size_t n) {
    const uint8_t* p = nullptr;
    return Take(n, &p);
  }
  // The bytes of the whole view, for copying out once a read has bounded them.
  const uint8_t* Data() const { return data_; }

 private:
  [[nodiscard]] bool Take(size_t n, const uint8_t** out) {
    if (n > Remaining()) return false;
    *out = data_ + offset_;
    offset_ += n;
    return true;
  }

  const uint8_t* data_;
  size_t byteCount_;
  size_t offset_ = 0;
};

}  // namespace ondrix
