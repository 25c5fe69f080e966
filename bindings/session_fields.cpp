// SPDX-License-Identifier: MIT
// The fields of a new session.
#include "bindings/session_fields.h"

#include <algorithm>
#include <cstring>

namespace ondrix {

size_t GetBulkAnswerLimit(int32_t nonRepeaters, int32_t maxRepetitions, size_t listSize) {
  const uint64_t list = listSize;
  const uint64_t asked = static_cast<uint64_t>(std::max(nonRepeaters, 0));
  const uint64_t repeaters = std::min(asked, list);
  const uint64_t repetitions = static_cast<uint64_t>(std::max(maxRepetitions, 0));
  // Below 2^31 * 2^32 + 2^32: no overflow in 64 bits.
  const uint64_t limit = repeaters + repetitions * (list - repeaters);
  return static_cast<size_t>(std::min<uint64_t>(limit, ONDRIX_MAX_DATAGRAM_SIZE));
}

SessionFields::SessionFields(const char* communityText, int32_t operationValue,
                             int32_t firstRequestId)
    : operation(operationValue), requestId(firstRequestId) {
  const char* text = communityText != nullptr ? communityText : "";
  const size_t textLen = std::strlen(text);
  community.storageBytes = textLen + 1;
  community.bytes = std::make_unique<uint8_t[]>(community.storageBytes);
  std::memcpy(community.bytes.get(), text, textLen + 1);
  community.length = static_cast<uint16_t>(textLen);
}

}  // namespace ondrix
