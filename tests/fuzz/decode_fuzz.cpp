// SPDX-License-Identifier: MIT
// Decodes arbitrary bytes as an answer into sessions holding bindings of every request
// type, by SNMPv1's rules and by SNMPv2c's as the answer to a GetBulk, then reads every
// binding back with all three readers. Beyond the sanitizers'
// findings it checks that nothing written leaves its holder or its record field.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bindings/dotted_text.h"

#include "codec/ber_decoder.h"
#include "codec/message_buffer.h"
#include "fuzz_support.h"

namespace ondrix::fuzz {
namespace {

constexpr char kPattern = '\x5A';

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void CheckHolders(const SessionFields& session) {
  // The community stays the one Init was given, in storage of its length plus one.
  FUZZ_CHECK(session.community.length + 1u == session.community.storageBytes);
  for (size_t i = 0; i < session.bindings.ReadableCount(); ++i) {
    const VarBind* binding = session.bindings.Readable(i);
    FUZZ_CHECK(binding->responseName->length <= binding->responseName->capacity);
    FUZZ_CHECK(binding->responseName->capacity <= kMaxOidComponents);
    if (binding->responseOid) FUZZ_CHECK(binding->responseOid->length <= binding->responseOid->capacity);
    if (binding->responseOctets) {
      FUZZ_CHECK(binding->responseOctets->length <= binding->responseOctets->storageBytes);
    }
  }
}

// A binding with no decoded value, or without the holder its received type needs,
// reads back as an empty record; any other as its received type, whole or, for a value
// the record cannot hold, as an empty value of length 0. Names and identifier texts are
// never cut: the decoder takes only those that fit.
void CheckRecord(const OidMess& record, const VarBind& binding) {
  FUZZ_CHECK(Terminated(record.oid, sizeof(record.oid)));
  const int32_t type = binding.responseType;
  const bool holds = binding.responseDecoded &&
                     (!IsOctetType(type) || binding.responseOctets != nullptr) &&
                     (type != kTypeObjectIdentifier || binding.responseOid != nullptr);
  if (!holds) {
    FUZZ_CHECK(record.oid[0] == '\0' && record.value[0] == '\0' && record.length == 0 &&
               record.type == 0);
    return;
  }
  FUZZ_CHECK(record.type == type);
  char name[1024];
  FUZZ_CHECK(binding.OidToText(false, name, sizeof(name)) < sizeof(record.oid));
  FUZZ_CHECK(std::strcmp(name, record.oid) == 0);
  if (!binding.ValueFitsRecord()) {
    FUZZ_CHECK((IsOctetType(type) || type == kTypeObjectIdentifier) && record.length == 0 &&
               record.value[0] == '\0');
    return;
  }
  if (type == kTypeObjectIdentifier) {
    char text[1024];
    FUZZ_CHECK(binding.OidToText(true, text, sizeof(text)) < sizeof(record.value));
    FUZZ_CHECK(std::strcmp(text, record.value) == 0);
  }
  if (type == kTypeOctetString || type == kTypeOpaque) {
    FUZZ_CHECK(record.length == binding.responseOctets->length);
    FUZZ_CHECK(std::memcmp(record.value, binding.responseOctets->bytes,
                           static_cast<size_t>(record.length)) == 0);
  }
  if (type == kTypeObjectIdentifier || type == kTypeIpAddress) {
    FUZZ_CHECK(Terminated(record.value, sizeof(record.value)));
    FUZZ_CHECK(record.length == static_cast<int32_t>(std::strlen(record.value)));
  }
  if (IsIntegerType(type) && binding.responseForm == ValueForm::kInteger) {
    FUZZ_CHECK(record.length == binding.responseInteger);
  }
  if (binding.responseForm == ValueForm::kCounter64) {
    char digits[21];
    FormatUnsigned64(binding.responseCounter64, digits);
    FUZZ_CHECK(std::strcmp(record.value, digits) == 0);
    FUZZ_CHECK(record.length == static_cast<int32_t>(std::strlen(digits)));
  }
  if (binding.responseForm == ValueForm::kException) {
    FUZZ_CHECK(record.value[0] == '\0' && record.length == 0);
  }
}

void ReadEverything(const SessionFields& session) {
  const auto readable = session.bindings.ReadableCount();
  const int32_t count = static_cast<int32_t>(readable);
  std::vector<OidMess> one(readable + 1);
  std::vector<OidMess> all(readable + 1);
  std::memset(one.data(), kPattern, sizeof(OidMess) * one.size());
  std::memset(all.data(), kPattern, sizeof(OidMess) * all.size());
  static uint8_t whole[kMaxDatagramSize];
  for (int32_t i = 0; i < count; ++i) {
    uint8_t value[256];
    int32_t size = sizeof(value);
    const int32_t got = session.GetValue(i, value, &size);
    const VarBind& binding = *session.bindings.Readable(static_cast<size_t>(i));
    // Into a buffer of the largest datagram every octet value is copied whole.
    int32_t wholeSize = sizeof(whole);
    if (binding.responseDecoded && IsOctetType(binding.responseType) &&
        binding.responseOctets != nullptr) {
      FUZZ_CHECK(session.GetValue(i, whole, &wholeSize) == 0);
      FUZZ_CHECK(wholeSize == binding.responseOctets->length);
      FUZZ_CHECK(std::memcmp(whole, binding.responseOctets->bytes,
                             static_cast<size_t>(wholeSize)) == 0);
    }
    // And every object identifier as its whole dotted text.
    if (binding.responseDecoded && binding.responseType == kTypeObjectIdentifier &&
        binding.responseOid != nullptr) {
      char text[kMaxOidTextLength + 1];
      const size_t textLength = binding.OidToText(true, text, sizeof(text));
      FUZZ_CHECK(session.GetValue(i, whole, &wholeSize) == 0);
      FUZZ_CHECK(wholeSize == static_cast<int32_t>(textLength));
      FUZZ_CHECK(std::memcmp(whole, text, textLength) == 0);
    }
    if (!binding.responseDecoded || !IsIntegerType(binding.responseType)) {
      FUZZ_CHECK(got == 0 || got == -1);
    }
    if (got == 0 && !IsIntegerType(binding.responseType)) {
      FUZZ_CHECK(size >= 0 && size <= static_cast<int32_t>(sizeof(value)));
      uint8_t small[1];
      int32_t smallSize = sizeof(small);
      const int32_t cut = session.GetValue(i, small, &smallSize);
      FUZZ_CHECK(size <= 1 ? cut == 0 : cut == -1);
    }
    FUZZ_CHECK(session.GetValueEx(i, &one[i]) == 0);
    CheckRecord(one[i], binding);
  }
  FUZZ_CHECK(session.GetValue(count, nullptr, nullptr) == -1);
  if (count > 0) FUZZ_CHECK(session.GetValuesEx(all.data(), count - 1) == -1);
  FUZZ_CHECK(session.GetValuesEx(all.data(), count) == 0);
  FUZZ_CHECK(std::memcmp(one.data(), all.data(), sizeof(OidMess) * readable) == 0);
}

void DecodeInto(SessionFields& session, const uint8_t* data, size_t size) {
  const int32_t result =
      BerDecoder().DecodeResponse(session, data, static_cast<int32_t>(size));
  FUZZ_CHECK(result == 0 || result == 5);
  if (result == 0) {
    // At most the list, or a GetBulk's bound; the readers read the list and those past it.
    const size_t most = session.bulkAnswerLimit.value_or(session.bindings.size());
    FUZZ_CHECK(session.errorIndex >= 0 && static_cast<size_t>(session.errorIndex) <= most);
    FUZZ_CHECK(session.answerBindingCount == session.errorIndex);
    const size_t carried = static_cast<size_t>(session.errorIndex);
    FUZZ_CHECK(session.bindings.ReadableCount() ==
               (carried > session.bindings.size() ? carried : session.bindings.size()));
  }
  CheckHolders(session);
  ReadEverything(session);
}

}  // namespace
}  // namespace ondrix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondrix::fuzz;
  if (size > INT_MAX) return 0;
  int32_t requestId = 0;
  (void)ondrix::BerDecoder::ReadRequestId(data, size, &requestId);

  auto everyType = SessionOfEveryType();
  DecodeInto(*everyType, data, size);
  // Once more on what the first decode left, as a second answer to the same request.
  DecodeInto(*everyType, data, size);
  // A shorter list and the smallest community storage reach the other refusals.
  auto small = ondrix::fuzz::NewSession("", 0, 1);
  OidMess record{};
  std::memcpy(record.oid, "1.3", 4);
  record.type = ondrix::kTypeNull;
  FUZZ_CHECK(ondrix::BerEncoder::AppendBindings(*small, &record, 1) == 1);
  DecodeInto(*small, data, size);

  // By SNMPv2c's rules, as the answer to a GetBulk of two non-repeaters and 200
  // repetitions: Counter64, the exceptions, and bindings past the list.
  everyType->sessionVersion = ONDRIX_SNMP_V2C;
  everyType->bulkAnswerLimit = ondrix::GetBulkAnswerLimit(2, 200, everyType->bindings.size());
  DecodeInto(*everyType, data, size);
  DecodeInto(*everyType, data, size);
  // An SNMPv2c Get: the list bounds the answer again.
  everyType->bulkAnswerLimit.reset();
  DecodeInto(*everyType, data, size);
  return 0;
}
