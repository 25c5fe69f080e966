// SPDX-License-Identifier: MIT
// The fields of a new session.
#include "bindings/session_fields.h"

#include <cstring>

namespace ondrix {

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
