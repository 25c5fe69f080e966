// SPDX-License-Identifier: MIT
// Reading the received names, types and values of a session's bindings back into the
// host's buffers and records.
#include <cstring>

#include "bindings/session_fields.h"

namespace ondrix {

namespace {

// count bytes into the host's buffer of *size bytes, without a terminator; -1 when it is
// too small, and then neither is touched.
int32_t CopyOut(const void* bytes, int32_t count, uint8_t* buffer, int32_t* size) {
  if (*size < count || (buffer == nullptr && count > 0)) return -1;
  if (count > 0) std::memcpy(buffer, bytes, static_cast<size_t>(count));
  *size = count;
  return 0;
}

}  // namespace

int32_t SessionFields::GetValue(int32_t index, uint8_t* buffer, int32_t* size) const {
  if (index < 0 || static_cast<size_t>(index) >= bindings.ReadableCount()) return -1;
  const VarBind& binding = *bindings.Readable(static_cast<size_t>(index));
  if (binding.responseDecoded && binding.responseForm == ValueForm::kCounter64) {
    // The 8 bytes of a uint64, as the host holds one.
    constexpr int32_t kCounter64Size = sizeof(binding.responseCounter64);
    if (size == nullptr || buffer == nullptr || *size < kCounter64Size) return -1;
    std::memcpy(buffer, &binding.responseCounter64, kCounter64Size);
    *size = kCounter64Size;
    return 0;
  }
  if (binding.responseDecoded && IsIntegerType(binding.responseType)) {
    return binding.responseInteger;
  }
  if (!binding.responseDecoded || size == nullptr) return -1;
  // An object identifier as its dotted text, which a record shows only up to 255
  // characters.
  if (binding.responseType == kTypeObjectIdentifier && binding.responseOid != nullptr) {
    char text[kMaxOidTextLength + 1];
    const size_t length = binding.OidToText(true, text, sizeof(text));
    return CopyOut(text, static_cast<int32_t>(length), buffer, size);
  }
  // Only the octet types hold their value in responseOctets; for every other type, and
  // before any answer, there are no bytes to copy.
  if (!IsOctetType(binding.responseType) || binding.responseOctets == nullptr) return -1;
  return CopyOut(binding.responseOctets->bytes, binding.responseOctets->length, buffer, size);
}

int32_t SessionFields::GetValueEx(int32_t index, OidMess* record) const {
  if (record == nullptr || index < 0 || static_cast<size_t>(index) >= bindings.ReadableCount()) {
    return 0;
  }
  bindings.Readable(static_cast<size_t>(index))->ToOidMess(*record);
  return 0;
}

int32_t SessionFields::GetValuesEx(OidMess* records, int32_t count) const {
  const size_t readable = bindings.ReadableCount();
  if (readable == 0) return 0;
  if (count < 0 || static_cast<size_t>(count) < readable || records == nullptr) return -1;
  for (size_t i = 0; i < readable; ++i) bindings.Readable(i)->ToOidMess(records[i]);
  return 0;
}

}  // namespace ondrix
