// SPDX-License-Identifier: MIT
// The bytes of one datagram, sent or received: room for a usual message inline, and
// storage on the heap, grown once and then kept, for the few that are longer, up to the
// largest UDP/IPv4 payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ondrix.h"

namespace ondrix {

inline constexpr size_t kMaxDatagramSize = ONDRIX_MAX_DATAGRAM_SIZE;
// What an idle session holds for each of its two messages: a request or answer of a few
// dozen bindings.
inline constexpr size_t kInlineMessageSize = 1536;

class MessageBuffer {
 public:
  MessageBuffer() = default;
  MessageBuffer(const MessageBuffer&) = delete;
  MessageBuffer& operator=(const MessageBuffer&) = delete;

  uint8_t* Data() { return grown_ != nullptr ? grown_.get() : inline_; }
  const uint8_t* Data() const { return grown_ != nullptr ? grown_.get() : inline_; }
  size_t Capacity() const { return grown_ != nullptr ? grownCapacity_ : sizeof(inline_); }

  // Makes room for at least size bytes, size at most kMaxDatagramSize. Growing keeps
  // none of the bytes held: it is done before a message is written. It at least doubles
  // the room, so that a series of growing messages grows it a few times only.
  void Reserve(size_t size) {
    if (size <= Capacity()) return;
    size_t grown = 2 * Capacity();
    if (grown > kMaxDatagramSize) grown = kMaxDatagramSize;
    if (grown < size) grown = size;
    grown_.reset(new uint8_t[grown]);
    grownCapacity_ = grown;
  }

 private:
  uint8_t inline_[kInlineMessageSize] = {};
  std::unique_ptr<uint8_t[]> grown_;
  size_t grownCapacity_ = 0;
};

}  // namespace ondrix
